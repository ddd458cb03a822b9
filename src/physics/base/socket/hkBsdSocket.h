#pragma once
// hkSocket over the host's BSD sockets.
#include "physics/base/socket/hkSocket.h"

class hkBsdSocket : public hkSocket {
public:
    // Adopts handle; -1 creates a new stream socket.
    explicit hkBsdSocket(int handle = -1);
    ~hkBsdSocket() override { closeSocket(); }

    // Closes the current handle and asks the host for a new TCP socket; 1 when none is given.
    int createTcpSocket();

    hkBool isOpen() const override { return m_handle != -1; }
    void closeSocket() override;
    int receive(char* buffer, int n) override;
    int send(const char* buffer, int n) override;
    // A host text starting with a digit is a dotted address and is never looked up by name.
    int connectTo(const char* host, int port) override;
    // Binds to hkSocketListenAddress on port (0: any free port) with a backlog of 2.
    int startListening(int port) override;
    hkSocket* acceptPending() override;

    // Blocking sockets wait in receive and send; non-blocking ones return 0 when they would.
    int setBlocking(hkBool blocking);
    // How long a send on a blocking socket may wait for room (milliseconds; 0: for ever). A send
    // that runs out of it closes the socket.
    void setSendTimeout(int milliseconds);
    // The local port the socket is bound to, or -1.
    int getLocalPort() const;
    int getHandle() const { return m_handle; }

private:
    int m_handle = -1;
};
