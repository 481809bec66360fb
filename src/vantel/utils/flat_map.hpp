#pragma once
// A map kept as one ascending run of (key, value) pairs in a vector. The schedule builds its
// tables in key order once per rebuild and then only reads them, on the UI thread and on the
// workers: a run fills at its end without a node per entry, copies and frees in one piece, walks
// in the order an ordered map would and is searched by bisection. Inserting out of order keeps
// the run ascending at the cost of moving the entries behind the new one.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantel_core/id_position.hpp"

namespace vantel::utils {

template <class Key, class Value>
class FlatMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FlatMap() = default;
    // Like an ordered map, the first of equal keys stays.
    FlatMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) emplace(e.first, e.second);
    }
    FlatMap(const std::map<Key, Value>& map) : entries_(map.begin(), map.end()) {}  // NOLINT

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    std::size_t capacity() const { return entries_.capacity(); }

    // Keyed by module, a run is searched only in the window its gaps allow: a patch numbers its
    // modules one after another, so that is mostly an entry or two.
    iterator lower_bound(const Key& key) {
        if constexpr (std::is_same_v<Key, vantel_core::ids::ModuleId>)
            return vantel_core::ids::id_lower_bound(entries_.begin(), entries_.end(), key, First{});
        else
            return std::lower_bound(entries_.begin(), entries_.end(), key, Before{});
    }
    const_iterator lower_bound(const Key& key) const {
        if constexpr (std::is_same_v<Key, vantel_core::ids::ModuleId>)
            return vantel_core::ids::id_lower_bound(entries_.begin(), entries_.end(), key, First{});
        else
            return std::lower_bound(entries_.begin(), entries_.end(), key, Before{});
    }
    iterator find(const Key& key) {
        auto it = lower_bound(key);
        return it != entries_.end() && !(key < it->first) ? it : entries_.end();
    }
    const_iterator find(const Key& key) const {
        auto it = lower_bound(key);
        return it != entries_.end() && !(key < it->first) ? it : entries_.end();
    }
    bool contains(const Key& key) const { return find(key) != end(); }
    std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

    Value& at(const Key& key) {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("map::at");
        return it->second;
    }
    const Value& at(const Key& key) const {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("map::at");
        return it->second;
    }

    // The entry of `key`, made with a default value when there is none.
    Value& operator[](const Key& key) { return emplace(key, Value{}).first->second; }

    template <class... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args) {
        if (entries_.empty() || entries_.back().first < key) {
            entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                  std::forward_as_tuple(std::forward<Args>(args)...));
            return {std::prev(entries_.end()), true};
        }
        auto it = lower_bound(key);
        if (it != entries_.end() && !(key < it->first)) return {it, false};
        it = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {it, true};
    }
    // The hint is ignored: a key above every other one is appended in any case.
    template <class... Args>
    iterator emplace_hint(const_iterator, const Key& key, Args&&... args) {
        return emplace(key, std::forward<Args>(args)...).first;
    }
    iterator emplace_hint(const_iterator hint, const value_type& entry) {
        return emplace_hint(hint, entry.first, entry.second);
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const Key& key, V&& value) {
        auto [it, made] = emplace(key, std::forward<V>(value));
        if (!made) it->second = std::forward<V>(value);
        return {it, made};
    }
    void erase(const_iterator it) { entries_.erase(it); }
    std::size_t erase(const Key& key) {
        auto it = find(key);
        if (it == end()) return 0;
        entries_.erase(it);
        return 1;
    }

    // Takes over a run already ascending by key without repeats.
    static FlatMap of_sorted(std::vector<value_type> entries) {
        FlatMap map;
        map.entries_ = std::move(entries);
        return map;
    }
    // Gives the run back, for a caller that refills it in place of a new one.
    std::vector<value_type> release() && { return std::move(entries_); }

    friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.entries_ == b.entries_; }
    friend bool operator==(const FlatMap& a, const std::map<Key, Value>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const value_type& x, const auto& y) {
            return x.first == y.first && x.second == y.second;
        });
    }

private:
    struct Before {
        bool operator()(const value_type& entry, const Key& key) const { return entry.first < key; }
    };
    struct First {
        const Key& operator()(const value_type& entry) const { return entry.first; }
    };
    std::vector<value_type> entries_;
};

}  // namespace vantel::utils
