#include "access/accounts_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <system_error>

#include "common/replace_file.h"
#include "common/text.h"

namespace accounts {

static_assert(kHashWidth == crypto_pwhash_STRBYTES);
static_assert(kMaxHashMemory == 2ULL * crypto_pwhash_MEMLIMIT_INTERACTIVE);
static_assert(kMaxHashPasses == 2ULL * crypto_pwhash_OPSLIMIT_INTERACTIVE);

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

std::string reason(int error = errno) {
    return std::generic_category().message(error);
}

AccountsFileError failure(std::string_view what, const std::filesystem::path& path, const std::string& why) {
    return AccountsFileError(std::string(what) + " " + path.string() + ": " + why);
}

// An open descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

Descriptor openFile(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw failure("Cannot open", path, reason());
    return Descriptor(fd);
}

std::string tooMany() {
    return "the file holds more than " + std::to_string(kMaxRecords) + " accounts";
}

// Bigger files are no accounts file of this program; refusing them keeps a login click short.
void checkSize(const std::filesystem::path& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw failure("Cannot read", path, reason());
    if (S_ISDIR(st.st_mode)) throw failure("Cannot read", path, reason(EISDIR));
    if (static_cast<unsigned long long>(st.st_size) > kMaxRecords * kRecordSize)
        throw failure("Cannot read", path, tooMany());
}

// The whole file, checked to be an accounts file of this program: a change then rewrites the
// records it does not touch byte for byte, even a damaged one that would not encode again, and
// never cuts or extends a file of another kind.
std::vector<std::uint8_t> readWholeRecords(const std::filesystem::path& path, int fd) {
    checkSize(path, fd);
    if (::lseek(fd, 0, SEEK_SET) < 0) throw failure("Cannot read", path, reason());
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw failure("Cannot read", path, reason());
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        // The file may have grown since its size was checked.
        if (bytes.size() > kMaxRecords * kRecordSize) throw failure("Cannot read", path, tooMany());
    }
    const std::string problem = accountsFileProblem(bytes);
    if (!problem.empty()) throw AccountsFileError(path.string() + " is not an accounts file (" + problem + ")");
    return bytes;
}

std::vector<Account> readRecords(const std::filesystem::path& path, int fd) {
    return decodeRecords(readWholeRecords(path, fd));
}

// Every change of the file happens under this lock, from the read to the last write. The lock
// is taken on the file itself; a writer that replaced the file while we waited leaves us a lock
// on the old one, so the name is opened again until the lock and the name agree.
Descriptor lockFile(const std::filesystem::path& path) {
    for (;;) {
        Descriptor fd = openFile(path, O_RDWR);
        while (::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) throw failure("Cannot lock", path, reason());
        struct stat held {}, named {};
        if (::fstat(fd.get(), &held) != 0 || ::stat(path.c_str(), &named) != 0)
            throw failure("Cannot open", path, reason());
        if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return fd;
    }
}

// The whole file replaced at once: a crash or a full disk leaves the old file whole.
void replaceRecords(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    try {
        common::replaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            0600);
    } catch (const common::ReplaceFileError& e) {
        throw AccountsFileError(e.what());
    }
}

void putRecord(std::vector<std::uint8_t>& bytes, std::size_t index, const Account& account) {
    const Record record = encodeRecord(account);
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(index * kRecordSize));
}

void eraseRecord(std::vector<std::uint8_t>& bytes, std::size_t index) {
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(index * kRecordSize);
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(kRecordSize));
}

// The file is replaced as a whole like every other change, so a crash leaves no partial record.
void appendRecord(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, const Account& account) {
    const Record record = encodeRecord(account);
    bytes.insert(bytes.end(), record.begin(), record.end());
    replaceRecords(path, bytes);
}

void checkTexts(const AccountChange& change) {
    if (hasControlCharacters(change.user) || hasControlCharacters(change.accessLevel))
        throw std::invalid_argument("User names and access levels cannot hold control characters");
}

}  // namespace

// A stored hash from a damaged or foreign file could ask for gigabytes of memory or seconds of
// work on every login click; only costs up to twice what this program writes are verified.
bool acceptableHash(std::string_view hash) {
    constexpr std::string_view prefix = "$argon2id$v=19$";
    if (hash.size() >= kHashWidth || hash.substr(0, prefix.size()) != prefix) return false;
    std::size_t pos = prefix.size();
    unsigned long long memoryKiB = 0, passes = 0, lanes = 0;
    if (!readParameter(hash, pos, "m=", memoryKiB) || !readParameter(hash, pos, ",t=", passes) ||
        !readParameter(hash, pos, ",p=", lanes))
        return false;
    return memoryKiB <= kMaxHashMemory / 1024 && passes <= kMaxHashPasses && lanes == 1 && pos < hash.size() &&
           hash[pos] == '$';
}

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

std::string accountsFileProblem(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % kRecordSize != 0)
        return "its " + std::to_string(bytes.size()) + " bytes are no whole number of " +
               std::to_string(kRecordSize) + "-byte records";
    for (std::size_t at = 0; at < bytes.size(); at += kRecordSize) {
        const auto record = bytes.subspan(at).first<kRecordSize>();
        const auto holds = [&](std::size_t offset, std::string_view marker) {
            return std::equal(marker.begin(), marker.end(), record.begin() + offset + 1);
        };
        bool decodes = record[kSpareOffset] == 0;
        for (const PermissionField& field : kPermissionFields)
            decodes = decodes && record[field.offset] == kMarkerChars &&
                      (holds(field.offset, field.granted) || holds(field.offset, field.denied));
        if (!decodes) return "record " + std::to_string(at / kRecordSize + 1) + " does not decode";
    }
    return {};
}

std::vector<Account> decodeRecords(std::span<const std::uint8_t> bytes) {
    std::vector<Account> accounts;
    for (std::size_t at = 0; bytes.size() - at >= kRecordSize; at += kRecordSize)
        accounts.push_back(decodeRecord(bytes.subspan(at).first<kRecordSize>()));
    return accounts;
}

namespace {

std::atomic<HashCost> hashCost{HashCost::Interactive};

// Stands in for the record when no account carries the typed name, so that an unknown name
// takes as long as a wrong password and the answer time tells nothing about which names exist.
const std::string& dummyHash() {
    static const std::string interactive = hashPassword("no such account");
    return interactive;
}
const std::string& dummyMinimumHash() {
    static const std::string minimum = hashPassword("no such account");
    return minimum;
}

}  // namespace

void setHashCost(HashCost cost) {
    hashCost = cost;
}

std::string hashPassword(std::string_view password) {
    ensureSodium();
    const bool minimum = hashCost == HashCost::Minimum;
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.empty() ? "" : password.data(), password.size(),
                          minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to protect the password");
    return std::string(out.data());
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
    if (!acceptableHash(storedHash)) return false;
    ensureSodium();
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    std::copy(storedHash.begin(), storedHash.end(), hash.begin());
    // An empty view may carry no pointer at all, which libsodium must not be given.
    const char* typed = password.empty() ? "" : password.data();
    return crypto_pwhash_str_verify(hash.data(), typed, password.size()) == 0;
}

std::vector<const Account*> findLogins(const std::vector<Account>& accounts, std::string_view user,
                                       std::string_view password) {
    // One hash per attempt: copies of a name further down the file cost nothing and decide nothing.
    const auto first =
        std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.user == user; });
    if (first == accounts.end()) {
        (void)verifyPassword(hashCost == HashCost::Minimum ? dummyMinimumHash() : dummyHash(), password);
        return {};
    }
    if (!verifyPassword(first->passwordHash, password)) return {};
    return {&*first};
}

std::vector<std::string> repeatedNames(const std::vector<Account>& accounts) {
    std::vector<std::string> names;
    names.reserve(accounts.size());
    for (const Account& a : accounts) names.push_back(a.user);
    std::sort(names.begin(), names.end());
    std::vector<std::string> repeated;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1] && (repeated.empty() || repeated.back() != names[i]))
            repeated.push_back(names[i]);
    return repeated;
}

bool hasControlCharacters(std::string_view text) {
    return common::hasControlCharacters(text);
}

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const common::TextCharacter c = common::characterAt(text, i);
        if (text[i] == '\\')
            out += "\\\\";
        else
            common::appendEscapedControls(out, text.substr(i, c.length));
        i += c.length;
    }
    return out;
}

std::filesystem::path accountsFilePath(std::string_view programFolder) {
    return std::filesystem::path(programFolder) / "files" / "users.dat";
}

bool AccountsFile::exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

bool AccountsFile::openableForUpdate() const {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<Account> AccountsFile::read() const {
    const Descriptor fd = openFile(path_, O_RDONLY);
    return readRecords(path_, fd.get());
}

void AccountsFile::create() const {
    namespace fs = std::filesystem;
    // The folder and the file hold password hashes: only their owner may read them. Folders
    // that exist keep whatever an administrator gave them.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path folder = path_.parent_path(); !folder.empty() && !fs::exists(folder, ec);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw failure("Cannot create folder", *it, reason());
    // Never truncates: a second tool creating the same file at the same time keeps what the first wrote.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw failure("Cannot create", path_, reason());
    if (::close(fd) != 0) throw failure("Cannot write", path_, reason());
}

void AccountsFile::rewrite(std::size_t index, const Account& account) const {
    const Descriptor lock = lockFile(path_);
    std::vector<std::uint8_t> bytes = readWholeRecords(path_, lock.get());
    if (index >= bytes.size() / kRecordSize) return;
    putRecord(bytes, index, account);
    replaceRecords(path_, bytes);
}

void AccountsFile::append(const Account& account) const {
    const Descriptor lock = lockFile(path_);
    std::vector<std::uint8_t> bytes = readWholeRecords(path_, lock.get());
    if (bytes.size() / kRecordSize >= kMaxRecords) throw failure("Cannot write", path_, tooMany());
    appendRecord(path_, bytes, account);
}

void AccountsFile::remove(std::size_t index) const {
    const Descriptor lock = lockFile(path_);
    std::vector<std::uint8_t> bytes = readWholeRecords(path_, lock.get());
    if (index >= bytes.size() / kRecordSize) return;
    eraseRecord(bytes, index);
    replaceRecords(path_, bytes);
}

ChangeResult addOrChange(const AccountsFile& file, const AccountChange& change, std::string_view today) {
    checkTexts(change);
    // Hashed before the lock is taken, so other writers do not wait for Argon2id.
    const std::string hash = hashPassword(change.password);
    const Descriptor lock = lockFile(file.path());
    std::vector<std::uint8_t> bytes = readWholeRecords(file.path(), lock.get());
    const std::vector<Account> accounts = decodeRecords(bytes);
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&](const Account& a) { return a.user == change.user; });
    Account account = found != accounts.end() ? *found : Account{change.user, {}, {}, std::string(today)};
    account.passwordHash = hash;
    account.accessLevel = change.accessLevel.substr(0, kLevelChars);
    account.device = change.device;
    account.communication = change.communication;
    account.display = change.display;
    if (found != accounts.end()) {
        putRecord(bytes, static_cast<std::size_t>(found - accounts.begin()), account);
        replaceRecords(file.path(), bytes);
        return ChangeResult::Changed;
    }
    if (accounts.size() >= kMaxRecords) throw failure("Cannot write", file.path(), tooMany());
    appendRecord(file.path(), bytes, account);
    return ChangeResult::Added;
}

bool deleteAccount(const AccountsFile& file, std::string_view user) {
    const Descriptor lock = lockFile(file.path());
    std::vector<std::uint8_t> bytes = readWholeRecords(file.path(), lock.get());
    const std::vector<Account> accounts = decodeRecords(bytes);
    if (std::none_of(accounts.begin(), accounts.end(),
                     [](const Account& a) { return a.accessLevel == kAdministrator; }))
        return false;
    const auto found =
        std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.user == user; });
    if (found == accounts.end()) return false;
    eraseRecord(bytes, static_cast<std::size_t>(found - accounts.begin()));
    replaceRecords(file.path(), bytes);
    return true;
}

}  // namespace accounts
