#pragma once
// A TCP socket for the SDK's network tools, with a stream reader and a stream writer over it.
// Receiving and sending never report errors: 0 means nothing could move now (a non-blocking
// socket that would block) or that the connection ended (the socket is then closed).
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkSocket : public hkReferencedObject {
public:
    hkSocket();
    ~hkSocket() override = default;

    virtual hkBool isOpen() const = 0;
    virtual void closeSocket() = 0;
    virtual int receive(char* buffer, int n) = 0;
    virtual int send(const char* buffer, int n) = 0;
    virtual int connectTo(const char* host, int port) = 0;
    virtual int startListening(int port) = 0;
    // Event notification through a window's messages: not supported here (1).
    virtual int selectEvents(void* window, int message, int events);
    // A connection waiting on a listening socket, or null at once when there is none.
    virtual hkSocket* acceptPending() = 0;

    // Streams over this socket; they live as long as the socket.
    hkStreamReader& getReader() { return m_reader; }
    hkStreamWriter& getWriter() { return m_writer; }

    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }

    // Reads receive until n bytes arrived or a receive gives 0.
    class ReaderAdapter : public hkStreamReader {
    public:
        explicit ReaderAdapter(hkSocket* socket) : m_socket(socket) {}
        hkBool isOk() const override { return m_socket->isOpen(); }
        int read(void* buffer, int n) override;

    private:
        hkSocket* m_socket;
    };
    // Sends until every byte went or a send gives 0.
    class WriterAdapter : public hkStreamWriter {
    public:
        explicit WriterAdapter(hkSocket* socket) : m_socket(socket) {}
        hkBool isOk() const override { return m_socket->isOpen(); }
        int write(const void* buffer, int n) override;

    private:
        hkSocket* m_socket;
    };

private:
    ReaderAdapter m_reader;
    WriterAdapter m_writer;
};

// Replaceable hooks: the host's socket library start-up (run once, with the first socket ever
// constructed), its shutdown (run by the base system's quit when the start-up ran) and the
// factory that tools create their sockets with.
extern void (*socketStartupHook)();
extern void (*socketShutdownHook)();
extern hkSocket* (*socketFactoryHook)();
extern hkBool socketsStarted;

// The local address listening sockets bind to: loopback unless the program sets another (for
// example "0.0.0.0" to serve every interface). The tools' port has no login.
extern const char* hkSocketListenAddress;
