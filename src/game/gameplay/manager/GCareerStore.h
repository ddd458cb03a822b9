#pragma once
// The logic graph's persistent store and its implementation over the game database's CareerLogic
// table (Key INTEGER, Name TEXT). Every value is bound as a statement parameter, never pasted into
// the SQL text, so a text with quotes is stored exactly as given.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace GLogic::IO {

class IStore {
public:
    virtual ~IStore() = default;
    // 0: stores (key, text), the text cut to its first kMaxTextLength characters; false when the
    // row could not be written.
    virtual bool Insert(uint32_t key, const char* text) = 0;
    // 1: the text stored under `key` into *out; false when no row came back.
    virtual bool Read(uint32_t key, std::string* out) = 0;
    // 2: every row's text becomes ''.
    virtual void ClearTexts() = 0;
    // 3: deletes every row, only when `keep` is false.
    virtual void DeleteAll(bool keep) = 0;
    // 4: the pass has ended.
    virtual void Flush() {}

    static constexpr uint32_t kMaxTextLength = 65;
};

} // namespace GLogic::IO

// The CareerLogic store over a database handle it does not own (null: every operation fails).
class GCareerStore final : public GLogic::IO::IStore {
public:
    static constexpr const char* kInsertSql = "INSERT INTO CareerLogic VALUES(?1, ?2)";
    static constexpr const char* kReadSql = "SELECT Name FROM CareerLogic WHERE Key = ?1";
    static constexpr const char* kClearSql = "UPDATE CareerLogic SET Name = ''";
    static constexpr const char* kDeleteSql = "DELETE FROM CareerLogic";

    explicit GCareerStore(sqlite3* database = nullptr) : mDatabase(database) {}
    ~GCareerStore() override;
    GCareerStore(const GCareerStore&) = delete;
    GCareerStore& operator=(const GCareerStore&) = delete;
    void SetDatabase(sqlite3* database);
    sqlite3* GetDatabase() const { return mDatabase; }

    bool Insert(uint32_t key, const char* text) override;
    bool Read(uint32_t key, std::string* out) override;
    void ClearTexts() override;
    void DeleteAll(bool keep) override;
    void Flush() override;

    // The table the store needs, for a fresh database (tests, a new profile).
    static bool CreateTable(sqlite3* database);

private:
    sqlite3* mDatabase;
    // Within a pass (DeleteAll to Flush) the insert is prepared once and rebound for every row;
    // outside one each insert prepares its own statement, so none outlives the call.
    sqlite3_stmt* mInsert = nullptr;
    bool mInPass = false;
};
