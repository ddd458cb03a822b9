#pragma once
// DALOnline: interface 11 (ids 11000 to 11024), the online screens' settings and a few facts of the
// active online game. Settings are UserData rows (UDKey, UDValue) of the game database; game facts
// come from the online layer (Seam<IOnline>).
//
// The login texts are kept so that no secret reaches a save or a database export: the e-mail and
// password (11014, 11015) live in memory for the run only, and their UserData rows are emptied
// whenever the interface touches them (a database loaded with such rows loses them); the service's
// stored login texts (11016, 11017) are kept enciphered (OnlineLoginCipher.h) and read as empty when
// they do not decipher.
#include "game/data/dal/DALInterface.h"

#include <cstdint>
#include <string>

class DALOnline final : public DALInterface {
public:
    static constexpr int32_t kFirstString = 11014;
    static constexpr int32_t kLastString = 11019;

    DALOnline();
    const char* GetName() const override { return "DALOnline"; }

    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
    bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                   int32_t d = -1) override;
    bool GetBool(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    // The interface's own slot after the base's: always true.
    virtual bool IsOnlineInterface() { return true; }

    // The UserData key of an online value (0 for none).
    static uint32_t UserDataKey(int32_t id);
    // Empties the UserData rows of the in-memory login texts (11014, 11015) of the open database.
    static void ScrubLoginRows();

private:
    std::string mLogin[2];       // 11014, 11015 for this run
    int32_t mGlobal22 = 0;
    int32_t mGlobal23 = 0;
};
