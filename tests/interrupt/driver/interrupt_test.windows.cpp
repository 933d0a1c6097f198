// Ends a running suite while its case holds a temporary directory and a
// child process, and checks what is left afterwards. Every wait is bounded
// generously: the machine running this may be busy with other builds.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/self.hpp"
#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr DWORD patience_ms = 60000;

std::optional<std::wstring> environment_variable(const wchar_t* name) {
    std::wstring value(32767, L'\0');  // the largest a variable can be
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    value.resize(length);
    return value;
}

// The suite under test, with a private temporary directory (GetTempPathW
// reads TMP first) and a process group of its own, so that a console event
// reaches it alone. If a check fails first, it and the child it reported
// are terminated on the way out.
class running_suite {
public:
    explicit running_suite(const fs::path& temporary_directory) {
        // Inherited by the suite, then put back for this test's own use.
        const std::optional<std::wstring> saved_tmp = environment_variable(L"TMP");
        SetEnvironmentVariableW(L"TMP", temporary_directory.c_str());
        const fs::path program = platform::current_executable_path().parent_path() / L"interrupted_suite.exe";
        std::wstring line = L"\"" + program.wstring() + L"\" --quiet --exact holds_a_child_and_a_directory";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                           nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            id_ = info.dwProcessId;
        }
        SetEnvironmentVariableW(L"TMP", saved_tmp ? saved_tmp->c_str() : nullptr);
    }
    running_suite(const running_suite&) = delete;
    running_suite& operator=(const running_suite&) = delete;
    ~running_suite() {
        if (child_ != nullptr) {
            TerminateProcess(child_, 1);
            CloseHandle(child_);
        }
        if (process_ != nullptr) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
        }
    }

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    void terminate() const { TerminateProcess(process_, 9); }
    void hold_child(HANDLE child) { child_ = child; }

    std::optional<DWORD> wait_for_exit_code(DWORD limit_ms) const {
        if (WaitForSingleObject(process_, limit_ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    HANDLE child_ = nullptr;
};

// A handle of the child, once its case has made the directory and started
// it. Held from then on, so that its id cannot go to another process.
HANDLE wait_for_child(const fs::path& temporary_directory) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(patience_ms);
    while (clock_type::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporary_directory, error)) {
            std::ifstream file(entry.path() / "child.pid");
            unsigned long pid = 0;
            if (file >> pid && pid > 0) {
                return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return nullptr;
}

TEST(killed, no_child_outlives_the_suite) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path());
    ASSERT_TRUE(suite.started());
    const HANDLE child = wait_for_child(scratch.path());
    ASSERT_NE(child, nullptr) << "the case never started its child";
    suite.hold_child(child);

    suite.terminate();
    ASSERT_TRUE(suite.wait_for_exit_code(patience_ms)) << "the suite did not end";
    // Meant to be at once; the bound allows for a loaded machine.
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the child outlived the suite";
}

TEST(interrupted, by_ctrl_break_ends_the_console_way_and_leaves_nothing_behind) {
    const auto scratch = platform::temp_dir::create();
    running_suite suite(scratch.path());
    ASSERT_TRUE(suite.started());
    const HANDLE child = wait_for_child(scratch.path());
    ASSERT_NE(child, nullptr) << "the case never started its child";
    suite.hold_child(child);

    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, suite.id())) GTEST_SKIP() << "no console to send the event on";
    const auto code = suite.wait_for_exit_code(patience_ms);
    ASSERT_TRUE(code) << "the suite did not end";
    EXPECT_EQ(*code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "a temporary directory was left behind";
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the child outlived the suite";
}

}  // namespace
