// The one wrapper of iconv: every change of encoding in the program goes through it.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <iconv.h>
#include <stdexcept>
#include <string>

/// One direction of iconv, e.g. TIconv("UTF-8", "GB18030").
class TIconv {
public:
    TIconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~TIconv() { iconv_close(cd); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    /// Converts as much of [in, in + inLeft) as it can, from a fresh state, giving each piece of output
    /// to put(data, size); in and inLeft tell where it stopped. Returns 0 at the end of the input, else
    /// the errno of the stop: EILSEQ before an invalid sequence, EINVAL before one cut short.
    template <class Put> int Run(const char*& in, std::size_t& inLeft, Put put) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        for (;;) {
            char* src = const_cast<char*>(in);
            char* out = scratch.data();
            std::size_t outLeft = scratch.size();
            const std::size_t rc = iconv(cd, &src, &inLeft, &out, &outLeft);
            const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            in = src;
            put(scratch.data(), scratch.size() - outLeft);
            if (error != E2BIG)
                return error;
        }
    }

private:
    iconv_t cd;
    std::array<char, 16384> scratch{};
};
