#pragma once
// A constant run of characters (pointer and length), which the public
// headers use for names, quoted arguments and messages instead of
// std::string_view: <string_view> alone would cost a case file several
// times what the rest of the harness costs it. A text converts to
// std::string_view or std::string where the library or a suite wants one,
// and any std::string or std::string_view converts to it.

#include <cstddef>

namespace harness {

class text {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    constexpr text() = default;
    constexpr text(const char* chars) : chars_(chars), size_(chars ? length_of(chars) : 0) {}
    constexpr text(const char* chars, std::size_t size) : chars_(chars), size_(size) {}
    // std::basic_string<char> and std::basic_string_view<char>, told by their traits.
    template <class String>
        requires requires(const String& s) {
            typename String::traits_type;
            static_cast<const char*>(s.data());
            static_cast<std::size_t>(s.size());
        }
    constexpr text(const String& s) : chars_(s.data()), size_(s.size()) {}

    template <class String>
        requires requires {
            typename String::traits_type;
            String(static_cast<const char*>(nullptr), std::size_t{});
        }
    constexpr operator String() const {
        return String(chars_ ? chars_ : "", size_);
    }

    // Null for a text that was never given (an absent reason or message),
    // which an empty text is not.
    constexpr const char* data() const { return chars_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const char* begin() const { return chars_; }
    constexpr const char* end() const { return chars_ + size_; }
    constexpr char operator[](std::size_t at) const { return chars_[at]; }
    constexpr char front() const { return chars_[0]; }
    constexpr char back() const { return chars_[size_ - 1]; }
    constexpr void remove_prefix(std::size_t count) {
        chars_ += count;
        size_ -= count;
    }
    constexpr void remove_suffix(std::size_t count) { size_ -= count; }
    constexpr text substr(std::size_t from, std::size_t count = npos) const {
        if (from > size_) from = size_;
        return {chars_ + from, count < size_ - from ? count : size_ - from};
    }
    constexpr std::size_t find(char c, std::size_t from = 0) const {
        for (std::size_t i = from; i < size_; ++i)
            if (chars_[i] == c) return i;
        return npos;
    }
    constexpr bool same_as(text other) const {
        if (size_ != other.size_) return false;
        for (std::size_t i = 0; i < size_; ++i)
            if (chars_[i] != other.chars_[i]) return false;
        return true;
    }

    friend constexpr bool operator==(text a, text b) { return a.same_as(b); }
    friend constexpr bool operator==(text a, const char* b) { return a.same_as(b); }
    template <class String>
        requires requires { typename String::traits_type; }
    friend constexpr bool operator==(text a, const String& b) {
        return a.same_as(b);
    }

private:
    static constexpr std::size_t length_of(const char* chars) {
        std::size_t size = 0;
        while (chars[size] != '\0') ++size;
        return size;
    }

    const char* chars_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace harness
