/*
 * Checks handoff::paths_equal, which compares two paths as written, under Windows or POSIX rules.
 * Tables of path pairs go through expect_table, which tries each pair in both orders. Outside
 * verbatim paths, both rule sets ignore repeated separators and inner "." components, but they
 * keep a leading "." and do not resolve "..". The Windows table adds drives, network shares,
 * devices and verbatim prefixes, and a last test repeats a few such pairs with wide characters.
 */
#include "handoff/path_equality.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using handoff::path_rules;

struct equality_case {
    const char* a;
    const char* b;
    bool equal;
};

// Takes a half-open range of rows. The checks are not fatal, so one wrong pair does not hide the
// rows after it.
void expect_table(const equality_case* begin, const equality_case* end, path_rules rules) {
    for (auto row = begin; row != end; ++row) {
        EXPECT_EQ(handoff::paths_equal<char>(row->a, row->b, rules), row->equal)
            << "'" << row->a << "' vs '" << row->b << "'";
        // Equality is symmetric whatever the parse does.
        EXPECT_EQ(handoff::paths_equal<char>(row->b, row->a, rules), row->equal)
            << "'" << row->b << "' vs '" << row->a << "'";
    }
}

TEST(paths_equal, windows_rules) {
    const equality_case cases[] = {
        // separators, repeats, trailing separators and "."
        {"a/b", "a\\b", true},
        {"a/b", "a//b", true},
        {"a/b", "a/b/", true},
        {"a/./b", "a/b", true},
        {"a/b/.", "a/b", true},
        {"./a", "a", false},
        {".\\a", "./a", true},
        {"./.", ".", true},
        {".", "", false},
        {"", "", true},
        // ".." is never resolved
        {"a/../b", "b", false},
        {"a/..", "a/..", true},
        {"a/b", "a/c", false},
        {"a", "a/b", false},
        // names compare exactly
        {"C:\\X", "C:\\x", false},
        {"\xC3\xA9", "\xC3\x89", false},
        // drive
        {"c:\\x", "C:\\x", true},
        {"C:/x", "C:\\x", true},
        {"C:x", "C:\\x", false},
        {"C:.\\a", "C:a", false},
        {"C:\\.\\a", "C:\\a", true},
        {"C:\\x", "D:\\x", false},
        {"C:\\x", "\\x", false},
        // root without prefix
        {"\\a", "/a", true},
        {"\\a", "a", false},
        // network share
        {"\\\\server\\share\\x", "//server/share/x", true},
        {"\\\\server\\share\\x", "\\\\SERVER\\share\\x", false},
        {"\\\\server\\share\\x", "\\\\server\\other\\x", false},
        {"\\\\server\\share", "\\\\server\\share\\", false},
        {"\\\\server\\share\\x", "\\server\\share\\x", false},
        // device
        {"\\\\.\\COM1", "//./COM1", true},
        {"\\\\.\\COM1", "\\\\.\\com1", false},
        {"\\\\.\\pipe\\x", "\\\\.\\pipe/x", true},
        // verbatim drive
        {"\\\\?\\C:\\x", "\\\\?\\c:\\x", true},
        {"\\\\?\\C:\\x", "C:\\x", false},
        {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a\\b", false},
        {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b", false},
        {"\\\\?\\C:\\a\\\\b\\", "\\\\?\\C:\\a\\b", true},
        // verbatim network share
        {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\\\x", true},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x", false},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\Share\\x", false},
        // verbatim
        {"\\\\?\\Volume{1}\\x", "\\\\?\\Volume{1}\\x", true},
        {"\\\\?\\Volume{1}\\x", "\\\\?\\volume{1}\\x", false},
        {"\\\\?\\C:x", "\\\\?\\C:x", true},
        {"\\\\?\\C:x", "\\\\?\\C:\\x", false},
        // a verbatim prefix needs exactly \\?\ ; "//?/" is a share named "?"
        {"//?/C:/x", "\\\\?\\C:\\x", false},
        {"//?/C:/x", "\\\\?\\C:/x", false},
        {"//?/C:/x", "\\\\?/C:\\x", true},
    };
    expect_table(std::begin(cases), std::end(cases), path_rules::windows);
}

// Only the slash separates here, and two of them at the start mean the same as one, so //a equals
// /a. The "." in /./a follows a root and is dropped; the one in ./a leads the path and is kept.
TEST(paths_equal, posix_rules) {
    const equality_case cases[] = {
        {"/a/b", "/a//b/", true},
        {"/a/./b", "/a/b", true},
        {"//a", "/a", true},
        {"./", ".", true},
        {"./a", "a", false},
        {"/./a", "/a", true},
        {"a/../b", "b", false},
        {"/a", "a", false},
        {"/A", "/a", false},
        // backslashes and drive letters are ordinary characters here
        {"a\\b", "a/b", false},
        {"C:/x", "c:/x", false},
        {"\\\\?\\C:\\x", "\\\\?\\C:\\x", true},
    };
    expect_table(std::begin(cases), std::end(cases), path_rules::posix);
}

// The rules must also hold for wchar_t, the unit of native Windows paths. The two accented letters
// differ only in case and still compare unequal, because case is folded for drive letters and not
// for names.
TEST(paths_equal, wide_units_follow_the_same_rules) {
    EXPECT_TRUE(handoff::paths_equal<wchar_t>(L"c:\\dir\\kiv.exe", L"C:/dir//kiv.exe", path_rules::windows));
    EXPECT_FALSE(handoff::paths_equal<wchar_t>(L"\\\\?\\C:\\x", L"C:\\x", path_rules::windows));
    EXPECT_TRUE(handoff::paths_equal<wchar_t>(L"\\\\?\\UNC\\s\\h\\x", L"\\\\?\\UNC\\s\\h\\x\\", path_rules::windows));
    EXPECT_FALSE(handoff::paths_equal<wchar_t>(L"\u00e9", L"\u00c9", path_rules::windows));
    EXPECT_FALSE(handoff::paths_equal<wchar_t>(L"a\\b", L"a/b", path_rules::posix));
}

}  // namespace
