#pragma once
// Bounds-checked reading of a tracker file's bytes. Every read names how many bytes it needs; a
// read that would pass the end fails and leaves the position where it was, so a reader can never
// touch memory outside the file whatever sizes and offsets the file declares.
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantel_dsp::formats {

using Bytes = std::span<const std::uint8_t>;

inline Bytes as_bytes(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Whether `n` bytes at `offset` lie inside `size` bytes, without overflowing.
constexpr bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t n) noexcept {
    return offset <= size && n <= size - offset;
}

class ByteReader {
public:
    explicit ByteReader(Bytes data, std::uint64_t offset = 0) noexcept
        : data_(data), pos_(offset <= data.size() ? offset : data.size()) {}

    std::uint64_t size() const noexcept { return data_.size(); }
    std::uint64_t offset() const noexcept { return pos_; }
    std::uint64_t remaining() const noexcept { return data_.size() - pos_; }
    Bytes data() const noexcept { return data_; }

    // False (and the position unchanged) when `offset` lies past the end.
    bool seek(std::uint64_t offset) noexcept {
        if (offset > data_.size()) return false;
        pos_ = offset;
        return true;
    }
    bool skip(std::uint64_t n) noexcept {
        if (!fits(data_.size(), pos_, n)) return false;
        pos_ += n;
        return true;
    }

    std::optional<Bytes> bytes(std::uint64_t n) noexcept {
        if (!fits(data_.size(), pos_, n)) return std::nullopt;
        Bytes out = data_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
        pos_ += n;
        return out;
    }

    // An integer of `T`'s width in the given byte order.
    template <class T, std::endian Order>
    std::optional<T> read() noexcept {
        static_assert(std::is_integral_v<T>);
        auto b = bytes(sizeof(T));
        if (!b) return std::nullopt;
        std::make_unsigned_t<T> v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            const std::size_t at = Order == std::endian::little ? sizeof(T) - 1 - i : i;
            v = static_cast<std::make_unsigned_t<T>>((v << 8) | (*b)[at]);
        }
        return static_cast<T>(v);
    }

    // A read at an absolute offset that leaves the position alone.
    template <class T, std::endian Order = std::endian::little>
    std::optional<T> at(std::uint64_t offset) const noexcept {
        ByteReader r(data_);
        if (!r.seek(offset)) return std::nullopt;
        return r.read<T, Order>();
    }
    std::optional<Bytes> bytes_at(std::uint64_t offset, std::uint64_t n) const noexcept {
        if (!fits(data_.size(), offset, n)) return std::nullopt;
        return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
    }

    std::optional<std::uint8_t> u8() noexcept { return read<std::uint8_t, std::endian::little>(); }
    std::optional<std::int8_t> i8() noexcept { return read<std::int8_t, std::endian::little>(); }
    std::optional<std::uint16_t> u16_le() noexcept { return read<std::uint16_t, std::endian::little>(); }
    std::optional<std::uint16_t> u16_be() noexcept { return read<std::uint16_t, std::endian::big>(); }
    std::optional<std::int16_t> i16_le() noexcept { return read<std::int16_t, std::endian::little>(); }
    std::optional<std::uint32_t> u32_le() noexcept { return read<std::uint32_t, std::endian::little>(); }
    std::optional<std::uint32_t> u32_be() noexcept { return read<std::uint32_t, std::endian::big>(); }

private:
    Bytes data_;
    std::uint64_t pos_;
};

// Reads one fixed-layout record field by field and, on the first field that does not fit,
// keeps a message naming the field and the record ("While parsing field 'volume' in
// ModSampleHeader: ..."). Later reads after a failure do nothing and give zeros.
class RecordReader {
public:
    RecordReader(ByteReader& in, std::string_view record) noexcept : in_(in), record_(record) {}

    bool failed() const noexcept { return !error_.empty(); }
    const std::string& error() const noexcept { return error_; }

    Bytes bytes(std::string_view field, std::uint64_t n);
    template <class T, std::endian Order>
    T read(std::string_view field) {
        if (failed()) return T{};
        const std::uint64_t at = in_.offset();
        if (auto v = in_.read<T, Order>()) return *v;
        fail(field, sizeof(T), at);
        return T{};
    }
    std::uint8_t u8(std::string_view field) { return read<std::uint8_t, std::endian::little>(field); }
    std::uint16_t u16_be(std::string_view field) { return read<std::uint16_t, std::endian::big>(field); }
    std::uint16_t u16_le(std::string_view field) { return read<std::uint16_t, std::endian::little>(field); }
    std::uint32_t u32_le(std::string_view field) { return read<std::uint32_t, std::endian::little>(field); }

private:
    void fail(std::string_view field, std::uint64_t n, std::uint64_t at);

    ByteReader& in_;
    std::string_view record_;
    std::string error_;
};

}  // namespace vantel_dsp::formats
