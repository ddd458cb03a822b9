#pragma once
// Command scripts: a small text format of commands (tokens ending in ':', case-insensitive) each
// followed by its arguments, with "//" comments, double-quoted tokens and "INCLUDESCRIPT:".
// The script is split into tokens once; callers then walk it command by command.
#include <cstdint>
#include <string>
#include <vector>

class CommandScript {
public:
    static constexpr int kMaxFiles = 8;
    static constexpr int kFileNameLength = 80;
    static constexpr int kErrorLength = 256;

    // Reads a file into `contents`; false when it does not exist (it then reads as empty).
    using FileReader = bool (*)(const char* name, std::string& contents);
    // The reader every script uses (the default reads from the local file system).
    static void SetFileReader(FileReader reader);

    CommandScript(const char* fileName, bool abortOnError);
    CommandScript(const char* name, const char* text, bool abortOnError);
    ~CommandScript() = default;

    const char* GetNextCommand();
    const char* FindCommand(const char* name);
    const char* GetCommandArgument(const char* name);
    bool HasArgument() const;
    const char* GetNextArgument();
    int GetInt();
    int16_t GetShort();
    float GetFloat();
    void GetVector3(float out[3]);
    // "line %d in %s" for the token just read, or the script's name before the first token; the
    // text lives in one static buffer shared by every script.
    const char* GetLocation() const;

    void Rewind() { mCursor = 0; }
    int GetFileCount() const { return int(mFiles.size()); }
    size_t GetTokenCount() const { return mTokens.size(); }
    const char* GetErrorText() const { return mError; }

private:
    struct File {
        char name[kFileNameLength];
        std::vector<char> text; // every token of the file, each NUL-terminated
    };
    struct Token {
        uint8_t file;
        uint8_t isCommand;
        uint32_t toNextCommand; // index distance to the next command token, or to the end
        uint32_t offset;        // of the token's text in its file's token text
        uint32_t line;
    };

    void Read(const char* name, const std::string& text, bool nested);
    void Include(const char* name);
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* TokenText(size_t i) const { return mFiles[mTokens[i].file].text.data() + mTokens[i].offset; }
    void GrowIfFull();

    std::vector<File> mFiles;
    std::vector<Token> mTokens;
    size_t mCursor = 0;
    char mError[kErrorLength] = {};
    bool mAbortOnError;
};
