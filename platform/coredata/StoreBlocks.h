#pragma once

#include "coredata/StorePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace StorePages {

// The source's bytes a block at a time, the blocks read last kept: a block is as long as the
// largest page, so that a page of any size lies in one. A block stays readable while a Piece of
// it is held, after it has left the cache.
class Blocks {
public:
    static constexpr size_t kBlock = 65536;
    static constexpr size_t kKept = 32; // 2 MiB

    explicit Blocks(const Source& source)
        : m_source(source)
        , m_size(source.size())
    {
    }

    uint64_t size() const { return m_size; }

    // Bytes held while they are read: the block they lie in is kept alive.
    class Piece {
    public:
        Piece() = default;
        Piece(std::shared_ptr<const std::vector<uint8_t>> block, const uint8_t* at)
            : m_block(std::move(block))
            , m_at(at)
        {
        }
        operator const uint8_t*() const { return m_at; }

    private:
        std::shared_ptr<const std::vector<uint8_t>> m_block;
        const uint8_t* m_at { nullptr };
    };

    // The bytes from `offset` to the end of its block (or of the source); bytes that do not read
    // read as zeros.
    Piece at(uint64_t offset) const
    {
        const uint64_t index = offset / kBlock;
        const auto& held = block(index);
        return Piece(held, held->data() + (offset - index * kBlock));
    }

    uint8_t byte(uint64_t offset) const { return *at(offset); }

private:
    const std::shared_ptr<const std::vector<uint8_t>>& block(uint64_t index) const
    {
        if (m_last && m_lastIndex == index)
            return m_last;
        auto found = m_kept.find(index);
        if (found != m_kept.end()) {
            m_order.splice(m_order.begin(), m_order, found->second.second);
        } else {
            const uint64_t start = index * kBlock;
            auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(std::min<uint64_t>(kBlock, m_size - start)));
            if (!m_source.read(start, bytes->size(), bytes->data()))
                std::fill(bytes->begin(), bytes->end(), 0);
            if (m_kept.size() >= kKept) {
                m_kept.erase(m_order.back());
                m_order.pop_back();
            }
            m_order.push_front(index);
            found = m_kept.emplace(index, std::make_pair(std::move(bytes), m_order.begin())).first;
        }
        m_lastIndex = index;
        m_last = found->second.first;
        return m_last;
    }

    const Source& m_source;
    uint64_t m_size;
    mutable std::unordered_map<uint64_t,
        std::pair<std::shared_ptr<const std::vector<uint8_t>>, std::list<uint64_t>::iterator>>
        m_kept;
    mutable std::list<uint64_t> m_order; // most recently read first
    mutable std::shared_ptr<const std::vector<uint8_t>> m_last;
    mutable uint64_t m_lastIndex { 0 };
};

} // namespace StorePages
