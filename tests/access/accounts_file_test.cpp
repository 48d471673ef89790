// The accounts file on its own: record bytes, damaged files, password hashes and the file edits.
#include "access/accounts_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace accounts {
namespace {

namespace fs = std::filesystem;

// Hashing costs tens of milliseconds: the tests share one hash of "secret".
const std::string& secretHash() {
    // A function-local static is built on the first call and then shared, so the slow hash is
    // computed once per process. Tests that need two different hashes of the same password must
    // call hashPassword themselves.
    static const std::string hash = hashPassword("secret");
    return hash;
}

// The default level is the one deleteAccount looks for, so a file made of plain samples permits
// deletions. The last three values are device, communication and display, and the mixed true,
// false, true shows up a swap of neighbouring flags.
Account sample(std::string user, std::string level = "Administrator") {
    return Account{std::move(user), secretHash(), std::move(level), "20/12/2026", true, false, true};
}

// Each instance owns a folder with a unique name and deletes it with its contents when it goes out
// of scope. A test can therefore use the name users.dat without meeting another test's file.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "accounts_test_XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer it is given, so it needs a
        // writable string, and pattern holds the real folder name only after this call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // With an error code, a folder that cannot be removed is ignored instead of throwing from
        // the destructor, which would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The stream buffer iterators hand over raw bytes without skipping white space. A file that cannot
// be opened gives an empty vector, not an error, so a test must compare with known bytes to notice
// it.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Opening the stream for output cuts an existing file to nothing first. It also follows a symbolic
// link to its target.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records follow each other without a header or separator, so n accounts give n times 184 bytes
// and record i starts at i times 184. No file code is involved, which lets tests set up a file
// independently of the writer they check.
std::vector<std::uint8_t> recordsOf(const std::vector<Account>& accounts) {
    std::vector<std::uint8_t> bytes;
    for (const Account& a : accounts) {
        const Record r = encodeRecord(a);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

std::vector<std::string> users(const std::vector<Account>& accounts) {
    std::vector<std::string> names;
    for (const Account& a : accounts) names.push_back(a.user);
    return names;
}

// The offsets are literal numbers on purpose: with the named constants, a shifted layout would
// still agree with itself. The fields are the name at 0, the hash at 11, the level at 139, the
// date at 155, three permissions from 171 and a spare byte at 183.
TEST(AccountRecord, LayoutByteByByte) {
    const Record r = encodeRecord(Account{"boss", secretHash(), "Setup", "1/2/26", true, false, true});
    ASSERT_EQ(r.size(), 184u);
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(r[1], 'b' ^ kNameMask);
    EXPECT_EQ(r[4], 's' ^ kNameMask);
    EXPECT_EQ(r[5], 0) << "bytes past the length are zero";
    // The hash has no length byte and is not masked. It is read as a C string from byte 11, and
    // its field runs up to byte 138, because the level's length byte is at 139.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[11])), secretHash());
    EXPECT_EQ(r[11 + secretHash().size()], 0) << "the hash is NUL terminated";
    EXPECT_EQ(r[139], 5);
    EXPECT_EQ(r[140], 'S' ^ kNameMask);
    EXPECT_EQ(r[155], 6);
    EXPECT_EQ(std::string(&r[156], &r[162]), "1/2/26") << "the date is not scrambled";
    EXPECT_EQ(std::string(&r[171], &r[175]), "\x03MB+");
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the C of CO- would become part of the escape. The D of DS+ needs the same split, the M of
    // MB+ does not.
    EXPECT_EQ(std::string(&r[175], &r[179]),
              "\x03"
              "CO-");
    EXPECT_EQ(std::string(&r[179], &r[183]),
              "\x03"
              "DS+");
    EXPECT_EQ(r[183], 0);

    // Decoding the same bytes must give back every field. The byte checks above alone would not
    // notice a decoder that disagrees with the encoder.
    const Account back = decodeRecord(r);
    EXPECT_EQ(back.user, "boss");
    EXPECT_EQ(back.passwordHash, secretHash());
    EXPECT_EQ(back.accessLevel, "Setup");
    EXPECT_EQ(back.registered, "1/2/26");
    EXPECT_TRUE(back.device);
    EXPECT_FALSE(back.communication);
    EXPECT_TRUE(back.display);
}

TEST(AccountRecord, MarkersAreSixDistinctThreeCharacterTexts) {
    std::vector<std::string_view> markers;
    for (const PermissionField& f : kPermissionFields) {
        markers.push_back(f.granted);
        markers.push_back(f.denied);
    }
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].size(), kMarkerChars);
        // Starting at i + 1 compares each pair once. Two equal markers would make granted look
        // like denied, or let one permission's text pass in another's field.
        for (std::size_t j = i + 1; j < markers.size(); ++j) EXPECT_NE(markers[i], markers[j]);
    }
}

TEST(AccountRecord, TextsLongerThanTheirFieldAreCut) {
    // The twelve-character name keeps its first ten characters, while level and date keep fifteen.
    // Cutting is silent: encoding reports no error, so a caller who needs the full text has to
    // check its length beforehand.
    const Account back = decodeRecord(encodeRecord(
        Account{"abcdefghijKL", secretHash(), "Chief of the whole plant", "Sunday, 20 December"}));
    EXPECT_EQ(back.user, "abcdefghij");
    EXPECT_EQ(back.accessLevel, "Chief of the wh");
    EXPECT_EQ(back.registered, "Sunday, 20 Dece");
}

TEST(AccountRecord, LengthBytesAboveTheFieldWidthAreClamped) {
    Record r = encodeRecord(Account{"abcdefghij", secretHash(), "Administrator", "20/12/2026"});
    r[kUserOffset] = 255;
    r[kLevelOffset] = 200;
    // 16 is just one above the date's width of 15 and catches an off-by-one in the clamp, while
    // 255 and 200 stand for plain rubbish.
    r[kDateOffset] = 16;
    const Account back = decodeRecord(r);
    EXPECT_EQ(back.user, "abcdefghij");
    // "Administrator" has 13 characters, but the clamped length is 15, so two more characters come
    // from the padding. Only the first 13 are compared for that reason. The name fills its field,
    // so there the clamped text is exact.
    ASSERT_EQ(back.accessLevel.size(), kLevelChars);
    EXPECT_EQ(back.accessLevel.substr(0, 13), "Administrator");
    EXPECT_EQ(back.registered.size(), kDateChars);
}

// A permission field counts as granted only if its length byte and all three characters match.
// Each case damages one field of a record that grants all three permissions.
TEST(AccountRecord, PermissionIsGrantedOnlyByItsExactMarker) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::string field;
    };
    const Case cases[] = {
        {"length byte 2", kDeviceOffset, std::string("\x02MB+", 4)},
        {"length byte 4", kDeviceOffset, std::string("\x04MB+", 4)},
        {"other permission's marker", kDeviceOffset,
         std::string("\x03"
                     "DS+",
                     4)},
        {"lower case marker", kCommOffset,
         std::string("\x03"
                     "co+",
                     4)},
        {"zero bytes", kDisplayOffset, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        Record r = encodeRecord(Account{"u", secretHash(), "Operator", "", true, true, true});
        std::copy(c.field.begin(), c.field.end(), r.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const Account back = decodeRecord(r);
        // The sum must drop from 3 to exactly 2: the damaged field is denied and the other two
        // keep their value. A sum of 3 would mean that damage still grants a right.
        EXPECT_EQ(int(back.device) + int(back.communication) + int(back.display), 2) << c.what;
    }
}

TEST(AccountRecord, TrailingPartialRecordIsNoAccount) {
    std::vector<std::uint8_t> bytes = recordsOf({sample("one"), sample("two")});
    EXPECT_EQ(users(decodeRecords(bytes)), (std::vector<std::string>{"one", "two"}));
    // Two records are 368 bytes. With 367 only the first is whole, and with 183 none is.
    // decodeRecords drops the rest silently, whereas reading through AccountsFile refuses such a
    // file.
    bytes.resize(bytes.size() - 1);
    EXPECT_EQ(users(decodeRecords(bytes)), (std::vector<std::string>{"one"}));
    bytes.resize(kRecordSize - 1);
    EXPECT_TRUE(decodeRecords(bytes).empty());
    EXPECT_TRUE(decodeRecords({}).empty());
}

TEST(AccountRecord, AnyBytesDecodeWithoutFault) {
    // Every length byte at 0xFF and every other byte varied: nothing may read outside the record.
    for (int fill = 0; fill < 256; fill += 17) {
        Record r;
        // The fill values run from 0 to 255 in steps of 17, so both extremes are covered. The
        // length bytes are set after the fill, or the fill would overwrite them.
        r.fill(static_cast<std::uint8_t>(fill));
        for (std::size_t offset :
             {kUserOffset, kLevelOffset, kDateOffset, kDeviceOffset, kCommOffset, kDisplayOffset})
            r[offset] = 0xFF;
        const Account a = decodeRecord(r);
        EXPECT_LE(a.user.size(), kUserChars);
        // Apart from the zero fill, the hash field holds no NUL, so the decoder has to stop at the
        // field's width instead of searching on into the level.
        EXPECT_LE(a.passwordHash.size(), kHashWidth);
        // With the zero fill the decoded hash is empty. An empty hash must not match an empty
        // password, or a blank record would let someone in.
        EXPECT_FALSE(verifyPassword(a.passwordHash, ""));
    }
}

TEST(PasswordHash, VerifiesOnlyTheSamePassword) {
    // The stored text names its own algorithm and cost, which is why verifyPassword needs nothing
    // but this text and the password, and why the cost in a record has to be limited.
    EXPECT_EQ(secretHash().rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(secretHash().find("secret"), std::string::npos);
    EXPECT_TRUE(verifyPassword(secretHash(), "secret"));
    // The wrong passwords differ by letter case, by one missing or extra character, or by a
    // trailing space, so a comparison that trims, folds case or looks only at a prefix fails here.
    for (const char* wrong : {"secreT", "Secret", "secre", "secret ", "", "secrets"})
        EXPECT_FALSE(verifyPassword(secretHash(), wrong)) << wrong;
}

TEST(PasswordHash, EachHashHasItsOwnSalt) {
    // The salt is random and part of the hash text, so equal passwords give different texts.
    // Hashes can therefore not be compared with each other; only verifyPassword can tell whether a
    // password fits.
    const std::string other = hashPassword("secret");
    EXPECT_NE(other, secretHash());
    EXPECT_TRUE(verifyPassword(other, "secret"));
}

TEST(PasswordHash, DamagedOrCostlyHashesAreRefused) {
    std::string costly = secretHash();
    // The memory figure lies between "m=" and the first comma and counts KiB, so 4194304 asks for
    // 4 GiB. A record with such a figure must be turned down before that memory is requested.
    costly.replace(costly.find("m=") + 2, costly.find(',') - costly.find("m=") - 2, "4194304");
    std::string slow = secretHash();
    slow.replace(slow.find("t="), 3, "t=99999");
    std::string truncated = secretHash().substr(0, secretHash().size() - 5);
    std::string flipped = secretHash();
    // Choosing B when the last character is already A guarantees a real change, whatever the
    // random salt produced.
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
    // Twice the interactive cost is the most a record may ask for; the largest cost libsodium
    // itself accepts (256 MiB, 4 passes) and anything above are refused without hashing.
    const auto withCost = [](const char* m, const char* t) {
        std::string h = secretHash();
        const std::size_t at = h.find("m="), end = h.find('$', at);
        return h.replace(at, end - at, std::string("m=") + m + ",t=" + t + ",p=1");
    };
    // 131072 KiB is 128 MiB. This value with 4 passes is the highest accepted pair, so both limits
    // are inclusive. The refusals below go one step past each limit by itself: 131073 KiB with 4
    // passes, then 131072 KiB with 5.
    EXPECT_TRUE(acceptableHash(withCost("131072", "4")));
    EXPECT_TRUE(acceptableHash(withCost("8", "1")));
    EXPECT_FALSE(acceptableHash(withCost("131073", "4")));
    EXPECT_FALSE(acceptableHash(withCost("131072", "5")));
    EXPECT_FALSE(acceptableHash(withCost("262144", "4")));
    // Each of these must give a plain false and no exception, because a login treats a damaged
    // record like a wrong password. The list also holds another algorithm's prefix, a full field
    // without structure and an empty text.
    for (const std::string& hash :
         {costly, slow, truncated, flipped, withCost("262144", "4"), std::string("$argon2i$v=19$m=8,t=1,p=1$"),
          std::string(kHashWidth, 'x'), std::string()})
        EXPECT_FALSE(verifyPassword(hash, "secret")) << hash;
}

TEST(AccountsFileOnDisk, MissingFileIsReportedWithItsReason) {
    TempFolder dir;
    // Constructing the object needs no file. Its absence shows only in exists(),
    // openableForUpdate() and the operations.
    const AccountsFile file(dir.path() / "users.dat");
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.openableForUpdate());
    try {
        file.read();
        FAIL() << "read of a missing file";
    } catch (const AccountsFileError& e) {
        // The message must carry both the file name and the system's reason, since a user may see
        // nothing else of the failure.
        EXPECT_NE(std::string(e.what()).find("users.dat: No such file or directory"), std::string::npos)
            << e.what();
    }
}

TEST(AccountsFileOnDisk, ReadOnlyFileIsNotOpenableForUpdate) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    writeBytes(file.path(), recordsOf({sample("boss")}));
    // The folder itself stays writable, so a new file could still be put in this one's place. The
    // rewrite below must nevertheless fail, because the file's own rights forbid writing.
    fs::permissions(file.path(), fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.openableForUpdate());
    EXPECT_EQ(users(file.read()), std::vector<std::string>{"boss"});
    EXPECT_THROW(file.rewrite(0, sample("x")), AccountsFileError);
}

TEST(AccountsFileOnDisk, RewriteAppendAndRemoveKeepWholeRecords) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    // A created file has zero bytes, and reading it gives an empty list and no error.
    file.create();
    EXPECT_TRUE(file.read().empty());
    for (const char* name : {"a", "b", "c", "d"}) file.append(sample(name));
    EXPECT_EQ(fs::file_size(file.path()), 4 * kRecordSize);

    file.rewrite(1, sample("B", "Operator"));
    // Indexes count from 0 and move down after a removal. After a, B, c, d loses index 0, the list
    // is B, c, d, so remove(2) below takes d, the last record.
    file.remove(0);
    EXPECT_EQ(users(file.read()), (std::vector<std::string>{"B", "c", "d"}));
    EXPECT_EQ(file.read()[0].accessLevel, "Operator");
    file.remove(2);
    EXPECT_EQ(users(file.read()), (std::vector<std::string>{"B", "c"}));
    EXPECT_EQ(fs::file_size(file.path()), 2 * kRecordSize);
    // Two records are left, so index 5 lies past the end. remove ignores it without throwing, and
    // the file keeps its size.
    file.remove(5);
    EXPECT_EQ(fs::file_size(file.path()), 2 * kRecordSize) << "a record that is not there";
}

// A file of another kind (or a crash's leftover) is no accounts file: every reading and every
// change refuses it, names it and leaves it byte for byte, also through a symbolic link.
TEST(AccountsFileOnDisk, AFileOfAnotherKindIsRefusedAndLeftAsItIs) {
    TempFolder dir;
    std::vector<std::uint8_t> partial = recordsOf({sample("one")});
    // 184 bytes of a good record plus 50 more make the 234 named in the expected message.
    partial.insert(partial.end(), 50, 0xEE);
    std::vector<std::uint8_t> text;
    while (text.size() < 2 * kRecordSize) {
        const std::string line = "Lorem ipsum dolor sit amet, the notes of a careless administrator.\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Cutting the text to exactly 368 bytes lets it pass the size check, so only the check of each
    // record's content can refuse it.
    text.resize(2 * kRecordSize);
    std::vector<std::uint8_t> spare = recordsOf({sample("one"), sample("two")});
    // This is the last byte of the second record, its spare byte, which the encoder writes as
    // zero. The messages count records from 1, hence "record 2".
    spare[2 * kRecordSize - 1] = 0x01;
    std::vector<std::uint8_t> marker = recordsOf({sample("one")});
    marker[kCommOffset + 3] = '?';
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string why;
    } cases[] = {
        {"trailing partial record", partial, "its 234 bytes are no whole number of 184-byte records"},
        {"text of two records' size", text, "record 1 does not decode"},
        {"spare byte set", spare, "record 2 does not decode"},
        {"permission without its marker", marker, "record 1 does not decode"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accountsFileProblem(c.bytes), c.why) << c.what;
        const fs::path real = dir.path() / "notes.txt";
        const fs::path link = dir.path() / "users.dat";
        writeBytes(real, c.bytes);
        // create_symlink fails if the name is taken, so the link of the previous case has to go
        // first. Removing a link leaves its target alone, and in the first round there is nothing
        // to remove.
        fs::remove(link);
        fs::create_symlink(real, link);
        for (const fs::path& path : {real, link}) {
            const AccountsFile file(path);
            for (const auto& attempt : std::vector<std::function<void()>>{
                     [&] { file.read(); }, [&] { file.append(sample("x")); }, [&] { file.rewrite(0, sample("x")); },
                     [&] { file.remove(0); }, [&] { addOrChange(file, {"x", "pw", "Operator"}, "x"); },
                     [&] { deleteAccount(file, "one"); }}) {
                try {
                    attempt();
                    ADD_FAILURE() << c.what << " was taken for an accounts file";
                } catch (const AccountsFileError& e) {
                    // The message names the path the caller gave, so through the link it says
                    // users.dat and not notes.txt.
                    EXPECT_EQ(std::string(e.what()), path.string() + " is not an accounts file (" + c.why + ")");
                }
            }
            EXPECT_EQ(fileBytes(real), c.bytes) << c.what;
            // A writer that renames a new file over the given path would turn the link into an
            // ordinary file. Checking the link itself catches this even when the target's bytes
            // are intact.
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

TEST(AccountsFileOnDisk, AddOrChangeKeepsNameAndDateOfTheFirstMatch) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    writeBytes(file.path(), recordsOf({sample("boss"), sample("ann", "Operator"), sample("ann", "Setup")}));

    // The values after the level are device, communication and display, each the opposite of what
    // sample() sets, so a flag that was not written would show.
    const AccountChange change{"ann", "n3w", "Head of maintenance", false, true, false};
    EXPECT_EQ(addOrChange(file, change, "21/12/2026"), ChangeResult::Changed);
    std::vector<Account> now = file.read();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[1].user, "ann");
    // The date passed to addOrChange applies only to an added account. A changed one keeps its
    // own, here the 20th and not the 21st.
    EXPECT_EQ(now[1].registered, "20/12/2026");
    EXPECT_EQ(now[1].accessLevel, "Head of mainten");
    EXPECT_TRUE(verifyPassword(now[1].passwordHash, "n3w"));
    EXPECT_FALSE(now[1].device);
    EXPECT_TRUE(now[1].communication);
    EXPECT_EQ(now[2].accessLevel, "Setup") << "only the first match changes";
    EXPECT_EQ(now[2].passwordHash, secretHash());

    // No record is called "Ann", so the account is appended as the fourth record, with the date
    // from the call. The fields left out of the change take their defaults.
    EXPECT_EQ(addOrChange(file, {"Ann", "pa55w0rd", "Operator"}, "21/12/2026"), ChangeResult::Added)
        << "names differing in letter case are different users";
    now = file.read();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[3].registered, "21/12/2026");
    EXPECT_TRUE(verifyPassword(now[3].passwordHash, "pa55w0rd"));
    const std::vector<std::uint8_t> bytes = fileBytes(file.path());
    // The whole file is searched as one text, so a password left in any field or in the padding
    // would be found.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("pa55w0rd"), std::string::npos)
        << "the password itself is never stored";
}

TEST(AccountsFileOnDisk, DeleteNeedsAnAdministratorInTheFile) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    // The level is compared with exact letter case, so "administrator" does not count. Without an
    // administrator in the file, deleteAccount returns false and changes nothing.
    writeBytes(file.path(), recordsOf({sample("op", "Operator"), sample("su", "administrator")}));
    EXPECT_FALSE(deleteAccount(file, "op"));
    EXPECT_EQ(file.read().size(), 2u);

    writeBytes(file.path(), recordsOf({sample("boss")}));
    EXPECT_FALSE(deleteAccount(file, "nobody"));
    // The administrator is looked for before the removal, so the only administrator can be the
    // account that goes. The file then stays behind with zero bytes.
    EXPECT_TRUE(deleteAccount(file, "boss"));
    EXPECT_EQ(fs::file_size(file.path()), 0u);
}

TEST(AccountsFileOnDisk, CreatedFileAndFoldersAreTheOwnersOnlyAndNothingIsTruncated) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "a" / "files" / "users.dat");
    file.create();
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // The mask drops the file type bits and keeps the nine permission bits, so the result
        // compares directly with values such as 0600.
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(file.path()), 0600u);
    EXPECT_EQ(mode(dir.path() / "a"), 0700u);
    EXPECT_EQ(mode(dir.path() / "a" / "files"), 0700u);

    // What an administrator sets later is kept, by create() and by every rewrite.
    file.append(sample("boss"));
    fs::permissions(file.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    file.create();
    EXPECT_EQ(users(file.read()), std::vector<std::string>{"boss"});
    // A rewrite that puts a new file in place would give it fresh rights unless it copies the old
    // ones. Both ways of changing a record are tried, and the 0640 set above must survive them.
    file.rewrite(0, sample("chief"));
    addOrChange(file, {"chief", "pw", "Administrator"}, "x");
    EXPECT_EQ(mode(file.path()), 0640u);
}

// Writers in threads take the same lock as writers in other processes (one open file each).
TEST(AccountsFileOnDisk, ConcurrentWritersLoseNoAccount) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    file.create();
    addOrChange(file, {"boss", "pw", "Administrator"}, "x");
    for (int i = 0; i < 8; ++i) addOrChange(file, {"old" + std::to_string(i), "pw", "Operator"}, "x");

    std::vector<std::thread> writers;
    // Eight threads add an account and change boss, and eight delete an old one. The index is
    // captured by value because the loop goes on counting while the threads run. boss stays
    // Administrator in each change, so a deletion never lacks one.
    for (int i = 0; i < 16; ++i)
        writers.emplace_back([&, i] {
            const AccountsFile mine(file.path());
            if (i < 8) {
                mine.create();  // never truncates what the others wrote
                addOrChange(mine, {"new" + std::to_string(i), "pw", "Operator"}, "x");
                addOrChange(mine, {"boss", "pw" + std::to_string(i), "Administrator"}, "x");
            } else {
                deleteAccount(mine, "old" + std::to_string(i - 8));
            }
        });
    for (auto& t : writers) t.join();

    std::vector<std::string> names = users(file.read());
    // The order of the appended records depends on which thread got the lock first, so only the
    // set of names is fixed. An update based on an outdated read would lose a new name or bring
    // back an old one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"boss", "new0", "new1", "new2", "new3", "new4", "new5", "new6",
                                               "new7"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

// A full disk is stood in for by a file size limit, which binds root as well.
TEST(AccountsFileOnDisk, FailedRewriteOrDeleteLeavesTheOldFileWhole) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    std::vector<Account> many;
    for (int i = 0; i < 10; ++i) many.push_back(sample("u" + std::to_string(i)));
    writeBytes(file.path(), recordsOf(many));
    const auto before = fileBytes(file.path());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the code under test can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so an ordinary user can raise it again. It allows 552 bytes,
    // while the ten records take 1840 and nine still take 1656, so each of the three operations
    // runs into it.
    small.rlim_cur = 3 * kRecordSize;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(file.rewrite(4, sample("x")), AccountsFileError);
    EXPECT_THROW(deleteAccount(file, "u0"), AccountsFileError);
    EXPECT_THROW(addOrChange(file, {"u9", "pw", "Setup"}, "x"), AccountsFileError);
    // Limit and signal handling belong to the whole process and have to be restored before other
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(fileBytes(file.path()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AccountsFileOnDisk, FilesOfMoreThanTenThousandRecordsAreRefused) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    const Record one = encodeRecord(sample("boss"));
    {
        std::ofstream out(file.path(), std::ios::binary);
        for (std::size_t i = 0; i < kMaxRecords; ++i)
            out.write(reinterpret_cast<const char*>(one.data()), static_cast<std::streamsize>(one.size()));
    }
    // Exactly 10000 records are still accepted. The limit is crossed only by the next one, which
    // addOrChange refuses to add.
    EXPECT_EQ(file.read().size(), kMaxRecords);
    EXPECT_THROW(addOrChange(file, {"one more", "pw", "Setup"}, "x"), AccountsFileError);
    // Growing the file fills the new record with zeros. The message checked below shows that the
    // number of records is what gets reported, not the content of that last one.
    fs::resize_file(file.path(), (kMaxRecords + 1) * kRecordSize);
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { file.read(); }, [&] { deleteAccount(file, "boss"); }, [&] { file.append(sample("x")); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a huge file was accepted";
        } catch (const AccountsFileError& e) {
            EXPECT_NE(std::string(e.what()).find("more than 10000 accounts"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(fs::file_size(file.path()), (kMaxRecords + 1) * kRecordSize);
}

// The accounts folder takes no new file but users.dat may be written: changes still reach it.
// Run as a user the folder's rights bind.
TEST(AccountsFileOnDisk, ChangesInAFolderWithoutRightsAreWrittenInPlace) {
    const auto changeInALockedFolder = [] {
        // The group is dropped before the user, because a process that has given up root may no
        // longer change its group. The folder is made afterwards and so belongs to the new user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        TempFolder dir;
        const fs::path folder = dir.path() / "files";
        fs::create_directory(folder);
        const AccountsFile file(folder / "users.dat");
        file.create();
        file.append(sample("boss"));
        file.append(sample("gone", "Operator"));
        // Without write permission on the folder no file can be created, renamed or removed in it,
        // so replacing users.dat by a new file is impossible. Writing into the existing file still
        // works.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        bool ok = addOrChange(file, {"boss", "n3w", "Administrator"}, "x") == ChangeResult::Changed &&
                  addOrChange(file, {"ann", "pw", "Setup"}, "x") == ChangeResult::Added &&
                  deleteAccount(file, "gone");
        file.append(sample("zoe", "Operator"));
        const auto all = file.read();
        // ann was appended, gone removed and zoe appended last, which gives this order. The single
        // folder entry shows that nothing was left beside users.dat.
        ok = ok && users(all) == std::vector<std::string>{"boss", "ann", "zoe"} &&
             verifyPassword(all[0].passwordHash, "n3w") &&
             std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
        // The owner's rights must return before TempFolder is destroyed, or users.dat could not be
        // removed from the folder.
        fs::permissions(folder, fs::perms::owner_all);
        return ok;
    };
    // A child started afresh: the threads of earlier tests are not in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The change of user cannot be undone, so it happens in the child process only. The lambda's
    // locals are gone before _Exit is called, so the temporary folder is cleaned up although _Exit
    // itself runs no destructors.
    EXPECT_EXIT(std::_Exit(changeInALockedFolder() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(AccountTexts, ControlCharactersAreRefusedAndEscapedForPrinting) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length, so the text with an embedded NUL is checked past it. Bytes
    // 80 to 9F count as control characters both alone and as the UTF-8 pair starting with C2.
    for (const std::string_view bad : {"a\tb"sv, "a\nb"sv, "\x1b[2J"sv, "x\x7f"sv, "a\0b"sv, "\r"sv,
                                       "\xC2\x9B" "2J"sv, "a\xC2\x80"sv, "\x9B" "2J"sv})
        EXPECT_TRUE(hasControlCharacters(bad)) << escapeControlCharacters(bad);
    // Latin-1 and UTF-8 letters pass, also one whose second byte lies in 80..9F.
    for (const std::string_view good : {"Jos\xe9 M-2"sv, "Jos\xC3\xA9"sv, "\xC5\x9Bwi\xC4\x99ty"sv, "\xC2\xA0"sv})
        EXPECT_FALSE(hasControlCharacters(good)) << escapeControlCharacters(good);
    // A backslash is doubled, so a printed \x09 can only stand for a real tab and not for four
    // typed characters.
    EXPECT_EQ(escapeControlCharacters("a\tb\x1b[2J\\n"), "a\\x09b\\x1B[2J\\\\n");
    // In C2 9B both bytes are escaped, and so is a lone 9B. In C5 9B the same byte ends a letter
    // and stays, so the escaping has to look at the byte before it.
    EXPECT_EQ(escapeControlCharacters("\xC2\x9B" "2J \x9B" "1m \xC5\x9B"), "\\xC2\\x9B" "2J \\x9B" "1m \xC5\x9B");
    EXPECT_EQ(escapeControlCharacters("plain"), "plain");

    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    file.create();
    // Name and level are both checked, and the refusal is invalid_argument, not AccountsFileError,
    // because the input is at fault and not the file. The size of 0 below shows that nothing was
    // written.
    EXPECT_THROW(addOrChange(file, {"ev\til", "pw", "Administrator"}, "x"), std::invalid_argument);
    EXPECT_THROW(addOrChange(file, {"evil", "pw", "Admin\x1b"}, "x"), std::invalid_argument);
    EXPECT_THROW(addOrChange(file, {"ev\xC2\x9Bil", "pw", "Administrator"}, "x"), std::invalid_argument);
    EXPECT_EQ(fs::file_size(file.path()), 0u);
}

// A record that would not encode again (its hash field full, no terminator) is kept byte for
// byte when other records change.
TEST(AccountsFileOnDisk, ChangesKeepADamagedRecordAsItIs) {
    TempFolder dir;
    const AccountsFile file(dir.path() / "users.dat");
    Record damaged = encodeRecord(sample("odd"));
    // The fill covers the hash field's full 128 bytes and stops before the level's length byte.
    // The record still passes as part of an accounts file, but its hash has no room for a
    // terminator.
    std::fill(damaged.begin() + kHashOffset, damaged.begin() + kHashOffset + kHashWidth, 'h');
    std::vector<std::uint8_t> bytes = recordsOf({sample("boss"), sample("gone")});
    bytes.insert(bytes.end(), damaged.begin(), damaged.end());
    writeBytes(file.path(), bytes);
    EXPECT_TRUE(deleteAccount(file, "gone"));
    EXPECT_EQ(addOrChange(file, {"boss", "pw", "Administrator"}, "x"), ChangeResult::Changed);
    const auto now = fileBytes(file.path());
    ASSERT_EQ(now.size(), 2 * kRecordSize);
    // With gone removed, the damaged record moves from the third place to the second and starts at
    // byte 184. Decoding and encoding it again could not promise the same bytes, so the changes
    // must copy it raw.
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.end(), now.begin() + kRecordSize));
}

}  // namespace
}  // namespace accounts
