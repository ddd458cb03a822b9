// The online run's switches: a mode of "host" or "join", its user name, the service's and the
// lobby's addresses, the authorities file, the plain account service, the game port, the race
// through the room and the round after it, the room's laps for the race, the LAN game; bad values
// stop the program before it starts. Without the online layer the run cannot start.
#include "game/shell/ArgumentList.h"
#include "game/shell/OnlineRun.h"
#include "game/shell/RunSwitches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Each row is parsed on its own. An accepted row has all ten online settings compared, so it also
// pins the default of every switch it leaves out. A refused row is held only to the wording of its
// error; what the parser had already written into the settings by then is not checked.
TEST(OnlineRunSwitch, ReadsTheModeAndItsSettingsAndRefusesBadValues)
{
    // Rows are filled by position, so the order of the members is part of the table. The three
    // members after the error text have defaults, which lets a row without a race, a round or laps
    // stop early and still expect them empty or 0.
    struct OnlineRunSwitchCase {
        std::vector<std::string> words;
        bool ok;
        std::string mode, user, service, lobby, authorities;
        bool plain;
        // 10000 is expected when the switch is absent. An explicit 0 is accepted and kept as 0,
        // while -1 and "12x" are refused, so a number with trailing characters does not pass as
        // its leading digits.
        int32_t gamePort;
        // Matched as a substring, so a row may quote just the start of a message. Accepted rows
        // leave it empty and it is not read for them.
        std::string said; // part of the error when refused
        // A name may have at most 63 characters; the refused row uses 64, the first length over
        // the limit.
        std::string race = "";
        // Accepted only together with a race: the row that gives a round and no race is refused,
        // although the round's name itself is fine.
        std::string round = "";
        // 0 stands for no lap switch given. It cannot be mixed up with a typed value, because the
        // switch takes 1 to 99 and a typed 0 is refused.
        int32_t laps = 0;
    } cases[] = {
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit", "--online-laps", "3"}, true, "host", "",
         "127.0.0.1:18940", "127.0.0.1:14300", "net_authorities.txt", false, 10000, "", "demo_circuit", "", 3},
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit", "--online-laps", "0"}, false, "", "", "", "",
         "", false, 0, "--online-laps needs the room's lap count (1 to 99)"},
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit", "--online-laps", "2x"}, false, "", "", "",
         "", "", false, 0, "--online-laps needs the room's lap count"},
        {{"nightrun", "--online", "host", "--online-laps"}, false, "", "", "", "", "", false, 0,
         "--online-laps needs the room's lap count"},
        {{"nightrun", "--online", "join", "--online-race", "demo_circuit", "--online-round", "demo_cops_and_robbers"},
         true, "join", "", "127.0.0.1:18940", "127.0.0.1:14300", "net_authorities.txt", false, 10000, "",
         "demo_circuit", "demo_cops_and_robbers"},
        {{"nightrun", "--online", "host", "--online-round", "demo_cops_and_robbers"}, false, "", "", "", "", "", false,
         0, "--online-round: the round follows a race"},
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit", "--online-round"}, false, "", "", "", "", "",
         false, 0, "--online-round needs a value"},
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit", "--online-round", std::string(64, 'c')},
         false, "", "", "", "", "", false, 0, "--online-round: a race name of at most 63"},
        {{"nightrun", "--online", "host", "--online-race", "demo_circuit"}, true, "host", "", "127.0.0.1:18940",
         "127.0.0.1:14300", "net_authorities.txt", false, 10000, "", "demo_circuit"},
        {{"nightrun", "--online", "host", "--online-race"}, false, "", "", "", "", "", false, 0,
         "--online-race needs a value"},
        {{"nightrun", "--online", "join", "--online-race", std::string(64, 'r')}, false, "", "", "", "", "", false, 0,
         "--online-race: a race name of at most 63"},
        {{"nightrun", "--online", "host"}, true, "host", "", "127.0.0.1:18940", "127.0.0.1:14300",
         "net_authorities.txt", false, 10000, ""},
        {{"nightrun", "--input-script", "frontend.txt", "--online", "login", "--online-user", "Snapper"}, true, "login",
         "Snapper", "127.0.0.1:18940", "127.0.0.1:14300", "net_authorities.txt", false, 10000, ""},
        {{"nightrun", "--frames", "10", "--online", "join", "--online-user", "Racer_2", "--online-service",
          "localhost:28940", "--online-lobby", "127.0.0.1:24300", "--online-authorities", "ca.txt", "--online-plain",
          "--online-game-port", "0"},
         true, "join", "Racer_2", "localhost:28940", "127.0.0.1:24300", "ca.txt", true, 0, ""},
        {{"nightrun", "--online"}, false, "", "", "", "", "", false, 0, "--online needs \"host\", \"join\" or \"login\""},
        {{"nightrun", "--online", "race"}, false, "", "", "", "", "", false, 0, "--online needs \"host\", \"join\" or \"login\""},
        {{"nightrun", "--online", "host", "--online-user"}, false, "", "", "", "", "", false, 0,
         "--online-user needs a value"},
        {{"nightrun", "--online", "host", "--online-user", "a b"}, false, "", "", "", "", "", false, 0,
         "--online-user: a name of 1 to 31"},
        {{"nightrun", "--online", "host", "--online-user", std::string(32, 'x')}, false, "", "", "", "", "", false, 0,
         "--online-user: a name of 1 to 31"},
        {{"nightrun", "--online", "join", "--online-service", "127.0.0.1"}, false, "", "", "", "", "", false, 0,
         "--online-service needs HOST:PORT"},
        {{"nightrun", "--online", "join", "--online-lobby", "127.0.0.1:70000"}, false, "", "", "", "", "", false, 0,
         "--online-lobby needs HOST:PORT"},
        {{"nightrun", "--online", "join", "--online-game-port", "-1"}, false, "", "", "", "", "", false, 0,
         "--online-game-port needs a port number"},
        {{"nightrun", "--online", "join", "--online-game-port", "12x"}, false, "", "", "", "", "", false, 0,
         "--online-game-port needs a port number"},
    };
    for (const OnlineRunSwitchCase& c : cases) {
        shelltest::Args args(c.words);
        // New settings and a new error text for each row, so nothing parsed in an earlier row can
        // satisfy a later one.
        RunSwitches s;
        std::string error;
        // The rows have no names, so a failure prints the row's word count and the parser's error
        // to help find it. An expectation rather than an assertion lets the remaining rows run.
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.size() << " " << error;
        // The branch follows what the row expects, not what the parser answered, so a row refused
        // by mistake also reports each setting that differs.
        if (c.ok) {
            EXPECT_EQ(s.online.mode, c.mode);
            EXPECT_EQ(s.online.user, c.user);
            EXPECT_EQ(s.online.service, c.service);
            EXPECT_EQ(s.online.lobby, c.lobby);
            EXPECT_EQ(s.online.authorities, c.authorities);
            EXPECT_EQ(s.online.plain, c.plain);
            EXPECT_EQ(s.online.gamePort, c.gamePort);
            EXPECT_EQ(s.online.race, c.race);
            EXPECT_EQ(s.online.round, c.round);
            EXPECT_EQ(s.online.laps, c.laps);
        } else {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }
}

// The run's state belongs to the class and outlives a test, so the test resets it at both ends. In
// between it goes through a start with no mode, a start that fails for want of the online layer,
// and a start refused for its password.
TEST(OnlineRunSwitch, WithoutTheOnlineLayerTheRunDoesNotStartAndNothingIsReported)
{
    OnlineRun::Reset();
    std::string error;
    // Switches without a mode ask for no online run. That counts as success, so a caller can start
    // unconditionally and treat false as a real failure.
    EXPECT_TRUE(OnlineRun::Start(OnlineRun::Switches{}, &error)) << "no online run asked for";
    EXPECT_FALSE(OnlineRun::IsRequested());
    EXPECT_EQ(OnlineRun::DescribeRun(), "");
    OnlineRun::Switches host;
    host.mode = "host";
    host.plain = true;
    EXPECT_FALSE(OnlineRun::Start(host, &error));
    EXPECT_NE(error.find("the online layer is not there"), std::string::npos) << error;
    // A failed start must not leave the run marked as requested, or the rest of the program would
    // take it for one in progress.
    EXPECT_FALSE(OnlineRun::IsRequested());
    // An update after a failed start has to do nothing; the description is still empty afterwards.
    OnlineRun::Update();
    EXPECT_EQ(OnlineRun::DescribeRun(), "");
    // A password longer than the account's field is refused before anything starts.
    ::setenv(OnlineRun::kPasswordSetting, std::string(40, 'p').c_str(), 1);
    // The password has 40 characters against a limit of 31. The online layer is still absent here,
    // yet the error speaks of the length, which shows that the password is checked before the
    // layer is looked for.
    EXPECT_FALSE(OnlineRun::Start(host, &error));
    EXPECT_NE(error.find("at most 31 characters"), std::string::npos) << error;
    ::unsetenv(OnlineRun::kPasswordSetting);
    OnlineRun::Reset();
}

// The LAN switches: this machine's address, the broadcast port and the addresses a broadcast
// reaches; an address that is not a dotted IPv4 one, a list of more than eight or with a bad entry,
// a list without --online-lan, a port out of range and a LAN "login" are refused.
TEST(OnlineRunSwitch, ReadsTheLanSwitchesAndRefusesBadAddresses)
{
    // These rows leave out the program name, which the loop puts in front. The refused addresses
    // each break one rule: three parts instead of four, a part of 256, a trailing letter, a part
    // of four digits.
    struct OnlineRunLanCase {
        std::vector<std::string> words;
        bool ok;
        // The reach is compared as the comma-separated text that was typed, and is empty when the
        // switch is absent. An empty entry between two commas counts as a bad one, and the list of
        // nine is one over the limit of eight.
        std::string lan, reach;
        // 9999 is expected without the switch. The refused values 0 and 65536 lie just outside 1
        // to 65535 on either side; unlike the game port, 0 is not accepted here. In refused rows
        // the number is only a filler.
        int32_t port;
        std::string said;
    } cases[] = {
        {{"--online", "join", "--online-lan", "127.0.0.2", "--online-lan-port", "41000", "--online-lan-reach",
          "127.0.0.1,127.0.0.2"},
         true, "127.0.0.2", "127.0.0.1,127.0.0.2", 41000, ""},
        {{"--online", "host", "--online-lan", "192.168.1.20"}, true, "192.168.1.20", "", 9999, ""},
        {{"--online", "host", "--online-lan", "127.0.0"}, false, "", "", 0, "--online-lan needs this machine's IPv4"},
        {{"--online", "host", "--online-lan", "127.0.0.256"}, false, "", "", 0, "--online-lan needs"},
        {{"--online", "host", "--online-lan", "127.0.0.1x"}, false, "", "", 0, "--online-lan needs"},
        {{"--online", "host", "--online-lan", "1270.0.0.1"}, false, "", "", 0, "--online-lan needs"},
        {{"--online", "host", "--online-lan"}, false, "", "", 0, "--online-lan needs a value"},
        {{"--online", "login", "--online-lan", "127.0.0.1"}, false, "", "", 0, "there is no login"},
        {{"--online", "host", "--online-lan-reach", "127.0.0.1"}, false, "", "", 0, "--online-lan-reach needs --online-lan"},
        {{"--online", "host", "--online-lan", "127.0.0.1", "--online-lan-reach", "127.0.0.1,,127.0.0.2"}, false, "", "",
         0, "--online-lan-reach needs"},
        {{"--online", "host", "--online-lan", "127.0.0.1", "--online-lan-reach",
          "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4,10.0.0.5,10.0.0.6,10.0.0.7,10.0.0.8,10.0.0.9"},
         false, "", "", 0, "at most 8"},
        {{"--online", "host", "--online-lan", "127.0.0.1", "--online-lan-port", "0"}, false, "", "", 0,
         "--online-lan-port needs a port number"},
        {{"--online", "host", "--online-lan", "127.0.0.1", "--online-lan-port", "65536"}, false, "", "", 0,
         "--online-lan-port needs a port number"},
    };
    for (const OnlineRunLanCase& c : cases) {
        // The program name has to take the first place, as in a real argument list; a row of four
        // words therefore reaches the parser as five.
        std::vector<std::string> words = {"nightrun"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        shelltest::Args args(words);
        RunSwitches s;
        std::string error;
        // The last word of the row tells the rows apart in a failure better than their length,
        // since many of them are equally long.
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.back() << " " << error;
        if (c.ok) {
            EXPECT_EQ(s.online.lan, c.lan);
            EXPECT_EQ(s.online.lanReach, c.reach);
            EXPECT_EQ(s.online.lanPort, c.port);
        } else {
            // The whole error is printed when the expected part is missing, so a refusal for the
            // wrong reason shows which check fired first.
            EXPECT_NE(error.find(c.said), std::string::npos) << c.words.back() << ": " << error;
        }
    }
}
