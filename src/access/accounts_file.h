#pragma once
// The accounts file users.dat: a headerless sequence of fixed-size records (user name, password
// hash, access level, registration date, three permissions). The byte layout is described in
// docs/accounts-file.md; every constant of it lives here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// XORed into every character byte of the user name and the access level (not the length bytes).
inline constexpr std::uint8_t kNameMask = 0xA7;

// Character widths of the text fields; each field starts with its length byte.
inline constexpr std::size_t kUserChars = 10;
inline constexpr std::size_t kLevelChars = 15;
inline constexpr std::size_t kDateChars = 15;
inline constexpr std::size_t kMarkerChars = 3;
// crypto_pwhash_STRBYTES: the NUL-terminated Argon2id string, zero padded.
inline constexpr std::size_t kHashWidth = 128;

inline constexpr std::size_t kUserOffset = 0;
inline constexpr std::size_t kHashOffset = kUserOffset + 1 + kUserChars;
inline constexpr std::size_t kLevelOffset = kHashOffset + kHashWidth;
inline constexpr std::size_t kDateOffset = kLevelOffset + 1 + kLevelChars;
inline constexpr std::size_t kDeviceOffset = kDateOffset + 1 + kDateChars;
inline constexpr std::size_t kCommOffset = kDeviceOffset + 1 + kMarkerChars;
inline constexpr std::size_t kDisplayOffset = kCommOffset + 1 + kMarkerChars;
inline constexpr std::size_t kSpareOffset = kDisplayOffset + 1 + kMarkerChars;
inline constexpr std::size_t kRecordSize = kSpareOffset + 1;
static_assert(kRecordSize == 184, "docs/accounts-file.md describes a 184-byte record");

// The access levels the program knows; any other text is stored and compared as typed.
inline constexpr std::string_view kAdministrator = "Administrator";
inline constexpr std::string_view kSetup = "Setup";
inline constexpr std::string_view kOperator = "Operator";

struct Account {
    std::string user;          // at most kUserChars
    std::string passwordHash;  // crypto_pwhash_str text; the password itself is never kept
    std::string accessLevel;   // at most kLevelChars
    std::string registered;    // short date, at most kDateChars
    bool device = false;
    bool communication = false;
    bool display = false;
};

// One row per permission field: where it lies, its two markers and the account flag it holds.
struct PermissionField {
    std::size_t offset;
    std::string_view granted;
    std::string_view denied;
    bool Account::*flag;
};
inline constexpr std::array kPermissionFields{
    PermissionField{kDeviceOffset, "MB+", "MB-", &Account::device},
    PermissionField{kCommOffset, "CO+", "CO-", &Account::communication},
    PermissionField{kDisplayOffset, "DS+", "DS-", &Account::display},
};

using Record = std::array<std::uint8_t, kRecordSize>;

// Texts longer than their field are cut. Raises std::invalid_argument for a hash that does not fit.
Record encodeRecord(const Account& account);
// Never fails: a length byte above its field's width is taken as the width, and a permission
// counts as granted only when its field is exactly the length byte 3 and the granted marker.
Account decodeRecord(std::span<const std::uint8_t, kRecordSize> record);
// Every whole record of a file's bytes; a trailing partial record is no account and is ignored.
std::vector<Account> decodeRecords(std::span<const std::uint8_t> bytes);
// Why bytes are no accounts file of this program ("record 3 does not decode"), or empty when they
// are one: whole records, each with its spare byte 00 and each permission field holding one of
// its two markers. The file on disk is refused, and left as it is, when this is not empty.
std::string accountsFileProblem(std::span<const std::uint8_t> bytes);

// A file longer than this many records is refused as no accounts file of this program.
inline constexpr std::size_t kMaxRecords = 10'000;

// The highest stored hash costs verified: twice libsodium's interactive limits, which is what
// this program writes. Bytes and passes.
inline constexpr unsigned long long kMaxHashMemory = 2ULL * 64 * 1024 * 1024;
inline constexpr unsigned long long kMaxHashPasses = 2ULL * 2;

// Interactive is what the program and the accounts tool use; Minimum is libsodium's lowest cost,
// for test programs only, where thousands of hashes would otherwise dominate the run.
enum class HashCost { Interactive, Minimum };
void setHashCost(HashCost cost);

// Argon2id with a fresh random salt at the cost set above. Raises std::runtime_error when the
// hash cannot be made (out of memory).
std::string hashPassword(std::string_view password);
// True for an Argon2id text whose costs lie within the limits above.
bool acceptableHash(std::string_view hash);
// False for a wrong password and for any stored text that is not a hash this program accepts.
bool verifyPassword(std::string_view storedHash, std::string_view password);

// The account a login of user and password matches (none or one): the first record of that name
// (letter case counts), the one the users dialog shows, when the password passes its hash. Only
// that record is hashed; when there is none, a dummy hash is checked so that the time taken is
// the same.
std::vector<const Account*> findLogins(const std::vector<Account>& accounts, std::string_view user,
                                       std::string_view password);
// The user names more than one record holds, sorted.
std::vector<std::string> repeatedNames(const std::vector<Account>& accounts);

// Tab, newline, ESC and the other control characters, C1 ones (U+0080 to U+009F) included:
// refused in names and access levels, since a listing would print them to a terminal.
bool hasControlCharacters(std::string_view text);
// The text with each byte of a control character as \xNN and each backslash doubled, for
// printing what an old file may hold.
std::string escapeControlCharacters(std::string_view text);

// A failed read or write of the accounts file; what() is the line shown to the user.
class AccountsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// users.dat in the folder "files" under the program's folder (which ends with a separator).
std::filesystem::path accountsFilePath(std::string_view programFolder);

// The file on disk. Every call opens and closes it; failures raise AccountsFileError, and so do
// a file of more than kMaxRecords records and one that is no accounts file ("FILE is not an
// accounts file (...)", see accountsFileProblem), which no change touches. Every change holds an exclusive lock on the file from
// its read to its write, and a rewrite or removal replaces the file through a temporary one, so
// two writers at once lose nothing and a crash or full disk leaves the old file whole.
class AccountsFile {
public:
    explicit AccountsFile(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    bool exists() const;
    // The file exists and can be opened for reading and writing.
    bool openableForUpdate() const;
    std::vector<Account> read() const;
    // Creates the file, empty, and its missing folders, readable by their owner only (only the
    // accounts tool does: the program never creates the file). An existing file is kept as it is.
    void create() const;
    void rewrite(std::size_t index, const Account& account) const;
    // Writes after the last record.
    void append(const Account& account) const;
    // Moves the later records one place up and shortens the file by one record.
    void remove(std::size_t index) const;

private:
    std::filesystem::path path_;
};

// What Add/Change writes. The password is only hashed, never stored.
struct AccountChange {
    std::string user;
    std::string password;
    std::string accessLevel;
    bool device = false;
    bool communication = false;
    bool display = false;
};

enum class ChangeResult { Added, Changed };

// Rewrites the first account of that user name (keeping its name and registration date) or
// appends a new one registered on `today`. Raises std::invalid_argument for a name or level with
// control characters.
ChangeResult addOrChange(const AccountsFile& file, const AccountChange& change, std::string_view today);
// Deletes the first account of that user name, but only from a file holding at least one
// "Administrator" account; false when nothing was deleted.
bool deleteAccount(const AccountsFile& file, std::string_view user);

}  // namespace accounts
