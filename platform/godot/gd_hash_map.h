// HashMap of the binding layer: a map by hash that iterates in insertion order, as the engine's
// does (so a table filled in a fixed order is walked in that order). Plain value; every insertion
// may allocate.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

namespace godot {

template <typename K, typename V>
struct KeyValue {
    K key;
    V value;
};

template <typename K, typename V, typename H = std::hash<K>>
class HashMap {
public:
    using Entry = KeyValue<K, V>;
    int size() const { return (int)m_entries.size(); }
    bool is_empty() const { return m_entries.empty(); }
    bool has(const K &key) const { return m_index.count(key) != 0; }
    // Inserts or replaces; an existing key keeps its place in the order.
    void insert(const K &key, const V &value) { (*this)[key] = value; }
    V &operator[](const K &key) {
        auto it = m_index.find(key);
        if (it != m_index.end()) return m_entries[it->second].value;
        m_index.emplace(key, m_entries.size());
        m_entries.push_back(Entry{key, V()});
        return m_entries.back().value;
    }
    // The value of an existing key, or null.
    V *getptr(const K &key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].value;
    }
    const V *getptr(const K &key) const { return const_cast<HashMap *>(this)->getptr(key); }
    const V &get(const K &key) const { return *getptr(key); } // the key must exist
    bool erase(const K &key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        m_entries.erase(m_entries.begin() + (long)it->second);
        m_index.clear();
        for (size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i].key, i);
        return true;
    }
    void clear() { m_entries.clear(); m_index.clear(); }
    // The entry of a key, or end().
    typename std::vector<Entry>::iterator find(const K &key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? m_entries.end() : m_entries.begin() + (long)it->second;
    }
    typename std::vector<Entry>::const_iterator find(const K &key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? m_entries.end() : m_entries.begin() + (long)it->second;
    }
    typename std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    typename std::vector<Entry>::iterator begin() { return m_entries.begin(); }
    typename std::vector<Entry>::iterator end() { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<K, size_t, H> m_index;
};

} // namespace godot
