#include "access/accounts_file.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace accounts {

static_assert(kHashWidth == crypto_pwhash_STRBYTES);

namespace {

void ensureSodium() {
    static const int status = sodium_init();  // 0 first time, 1 when already done
    if (status < 0) throw std::runtime_error("The password library cannot start");
}

void putText(Record& record, std::size_t offset, std::size_t width, std::string_view text, bool scramble) {
    const std::size_t n = std::min(text.size(), width);
    record[offset] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        record[offset + 1 + i] = scramble ? static_cast<std::uint8_t>(c ^ kNameMask) : c;
    }
}

std::string getText(std::span<const std::uint8_t, kRecordSize> record, std::size_t offset, std::size_t width,
                    bool scramble) {
    const std::size_t n = std::min<std::size_t>(record[offset], width);
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = record[offset + 1 + i];
        text[i] = static_cast<char>(scramble ? c ^ kNameMask : c);
    }
    return text;
}

// Reads "<key>=<decimal>" at pos and moves past it; false for anything else.
bool readParameter(std::string_view text, std::size_t& pos, std::string_view key, unsigned long long& value) {
    if (text.substr(pos, key.size()) != key) return false;
    pos += key.size();
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 12)
        value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
    return pos > start && pos - start < 12;
}

// A stored hash from a damaged or foreign file could ask for gigabytes of memory or hours of
// work; only Argon2id strings with costs this program could have written are verified.
bool acceptableHash(std::string_view hash) {
    constexpr std::string_view prefix = "$argon2id$v=19$";
    if (hash.substr(0, prefix.size()) != prefix) return false;
    std::size_t pos = prefix.size();
    unsigned long long memoryKiB = 0, passes = 0, lanes = 0;
    if (!readParameter(hash, pos, "m=", memoryKiB) || !readParameter(hash, pos, ",t=", passes) ||
        !readParameter(hash, pos, ",p=", lanes))
        return false;
    return memoryKiB <= crypto_pwhash_MEMLIMIT_MODERATE / 1024 &&
           passes <= crypto_pwhash_OPSLIMIT_SENSITIVE && lanes == 1 && pos < hash.size() && hash[pos] == '$';
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string reason() {
    return std::generic_category().message(errno);
}

AccountsFileError failure(std::string_view what, const std::filesystem::path& path, const std::string& why) {
    return AccountsFileError(std::string(what) + " " + path.string() + ": " + why);
}

FilePtr openFile(const std::filesystem::path& path, const char* mode) {
    errno = 0;
    FilePtr f{std::fopen(path.string().c_str(), mode)};
    if (!f) throw failure("Cannot open", path, reason());
    return f;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    FilePtr f = openFile(path, "rb");
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < chunk.size()) break;
    }
    if (std::ferror(f.get())) throw failure("Cannot read", path, reason());
    return bytes;
}

void writeAt(const std::filesystem::path& path, std::size_t offset, std::span<const std::uint8_t> bytes) {
    FilePtr f = openFile(path, "r+b");
    errno = 0;
    if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
        throw failure("Cannot write", path, reason());
    if (std::fclose(f.release()) != 0) throw failure("Cannot write", path, reason());
}

void resize(const std::filesystem::path& path, std::size_t size) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    if (ec) throw failure("Cannot write", path, ec.message());
}

}  // namespace

Record encodeRecord(const Account& account) {
    if (account.passwordHash.size() >= kHashWidth)
        throw std::invalid_argument("Password hash does not fit its field");
    Record record{};
    putText(record, kUserOffset, kUserChars, account.user, true);
    std::copy(account.passwordHash.begin(), account.passwordHash.end(), record.begin() + kHashOffset);
    putText(record, kLevelOffset, kLevelChars, account.accessLevel, true);
    putText(record, kDateOffset, kDateChars, account.registered, false);
    for (const PermissionField& field : kPermissionFields)
        putText(record, field.offset, kMarkerChars, account.*field.flag ? field.granted : field.denied,
                false);
    return record;
}

Account decodeRecord(std::span<const std::uint8_t, kRecordSize> record) {
    Account account;
    account.user = getText(record, kUserOffset, kUserChars, true);
    const auto hashBegin = record.begin() + kHashOffset;
    account.passwordHash.assign(hashBegin, std::find(hashBegin, hashBegin + kHashWidth, 0));
    account.accessLevel = getText(record, kLevelOffset, kLevelChars, true);
    account.registered = getText(record, kDateOffset, kDateChars, false);
    for (const PermissionField& field : kPermissionFields)
        account.*field.flag =
            record[field.offset] == kMarkerChars &&
            std::equal(field.granted.begin(), field.granted.end(), record.begin() + field.offset + 1);
    return account;
}

std::vector<Account> decodeRecords(std::span<const std::uint8_t> bytes) {
    std::vector<Account> accounts;
    for (std::size_t at = 0; bytes.size() - at >= kRecordSize; at += kRecordSize)
        accounts.push_back(decodeRecord(bytes.subspan(at).first<kRecordSize>()));
    return accounts;
}

std::string hashPassword(std::string_view password) {
    ensureSodium();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to protect the password");
    return std::string(out.data());
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
    if (storedHash.size() >= kHashWidth || !acceptableHash(storedHash)) return false;
    ensureSodium();
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    std::copy(storedHash.begin(), storedHash.end(), hash.begin());
    return crypto_pwhash_str_verify(hash.data(), password.data(), password.size()) == 0;
}

std::vector<const Account*> findLogins(const std::vector<Account>& accounts, std::string_view user,
                                       std::string_view password) {
    std::vector<const Account*> found;
    for (const Account& account : accounts)
        if (account.user == user && verifyPassword(account.passwordHash, password)) found.push_back(&account);
    return found;
}

std::filesystem::path accountsFilePath(std::string_view programFolder) {
    return std::filesystem::path(programFolder) / "files" / "users.dat";
}

bool AccountsFile::exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

bool AccountsFile::openableForUpdate() const {
    return FilePtr{std::fopen(path_.string().c_str(), "r+b")} != nullptr;
}

std::vector<Account> AccountsFile::read() const {
    return decodeRecords(readAll(path_));
}

void AccountsFile::create() const {
    FilePtr f = openFile(path_, "wb");
    if (std::fclose(f.release()) != 0) throw failure("Cannot write", path_, reason());
}

void AccountsFile::rewrite(std::size_t index, const Account& account) const {
    writeAt(path_, index * kRecordSize, encodeRecord(account));
}

void AccountsFile::append(const Account& account) const {
    const Record record = encodeRecord(account);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec) throw failure("Cannot open", path_, ec.message());
    const std::size_t whole = static_cast<std::size_t>(size) / kRecordSize * kRecordSize;
    if (whole != size) resize(path_, whole);
    writeAt(path_, whole, record);
}

void AccountsFile::remove(std::size_t index) const {
    std::vector<std::uint8_t> bytes = readAll(path_);
    const std::size_t count = bytes.size() / kRecordSize;
    if (index >= count) return;
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(index * kRecordSize);
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(count * kRecordSize);
    std::copy(at + kRecordSize, end, at);
    const std::size_t newSize = (count - 1) * kRecordSize;
    if (index + 1 < count)
        writeAt(path_, index * kRecordSize,
                std::span(bytes).subspan(index * kRecordSize, newSize - index * kRecordSize));
    resize(path_, newSize);
}

ChangeResult addOrChange(const AccountsFile& file, const AccountChange& change, std::string_view today) {
    const std::vector<Account> accounts = file.read();
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&](const Account& a) { return a.user == change.user; });
    Account account = found != accounts.end() ? *found : Account{change.user, {}, {}, std::string(today)};
    account.passwordHash = hashPassword(change.password);
    account.accessLevel = change.accessLevel.substr(0, kLevelChars);
    account.device = change.device;
    account.communication = change.communication;
    account.display = change.display;
    if (found != accounts.end()) {
        file.rewrite(static_cast<std::size_t>(found - accounts.begin()), account);
        return ChangeResult::Changed;
    }
    file.append(account);
    return ChangeResult::Added;
}

bool deleteAccount(const AccountsFile& file, std::string_view user) {
    const std::vector<Account> accounts = file.read();
    if (std::none_of(accounts.begin(), accounts.end(),
                     [](const Account& a) { return a.accessLevel == kAdministrator; }))
        return false;
    const auto found =
        std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.user == user; });
    if (found == accounts.end()) return false;
    file.remove(static_cast<std::size_t>(found - accounts.begin()));
    return true;
}

}  // namespace accounts
