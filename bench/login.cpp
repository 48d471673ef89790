// One login check against an accounts file of 50 accounts: reading the file and checking the
// typed name and password against every record. The Argon2id hash of the matching record is
// nearly all of the time; records of other names cost no hashing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "access/accounts_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAccounts = 50;

class AccountsFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        std::string pattern = (fs::temp_directory_path() / "bench_login_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        file = std::make_unique<accounts::AccountsFile>(folder / "users.dat");
        file->create();
        // One hash serves every record: each costs the same to check.
        const std::string hash = accounts::hashPassword("secret");
        for (int i = 0; i < kAccounts; ++i)
            file->append(
                {"user" + std::to_string(i), hash, i == 0 ? "Administrator" : "Operator", "20.12.2026"});
    }
    void TearDown(const benchmark::State&) override {
        file.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    std::unique_ptr<accounts::AccountsFile> file;
};

BENCHMARK_DEFINE_F(AccountsFixture, LastAccountRightPassword)(benchmark::State& state) {
    for (auto _ : state) {
        const auto all = file->read();
        auto found = accounts::findLogins(all, "user49", "secret");
        if (found.size() != 1) state.SkipWithError("no login");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK_DEFINE_F(AccountsFixture, WrongPassword)(benchmark::State& state) {
    for (auto _ : state) {
        const auto all = file->read();
        auto found = accounts::findLogins(all, "user25", "secreT");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK_DEFINE_F(AccountsFixture, UnknownUser)(benchmark::State& state) {
    for (auto _ : state) {
        const auto all = file->read();
        auto found = accounts::findLogins(all, "nobody", "secret");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK_REGISTER_F(AccountsFixture, LastAccountRightPassword)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(AccountsFixture, WrongPassword)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(AccountsFixture, UnknownUser)->Unit(benchmark::kMicrosecond);

}  // namespace
