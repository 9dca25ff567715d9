// A container's members as the walk takes them: what each is, its name in the chain, its bytes unpacked (ahead of their reading where they are long), its end.
#include "archives/archive_layers.h"

#include <cstring>

#include "system/byte_stream.h"
#include "system/text_part.h"

namespace {

long long member_bytes(void* context, char* buf, std::size_t capacity)
{
    level& at = *static_cast<level*>(context);
    if (at.walk->glance && capacity > GLANCE_BYTES)
        capacity = GLANCE_BYTES;
    const la_ssize_t n = archive_read_data(at.reader, buf, capacity);
    if (n < 0)
        fail_from(*at.walk, at.reader, walk_fault::damaged_archive);
    if (at.cpio_crc)
        for (la_ssize_t i = 0; i < n; ++i)
            at.sum += static_cast<unsigned char>(buf[i]);
    return n;
}

} // namespace

member_kind kind_of_member(const level& at, struct archive_entry* entry)
{
    if (is_raw(at.reader))
        return member_kind::data;
    const auto type = archive_entry_filetype(entry);
    // ar and old tar members may carry no type bits at all: they are files.
    if (type == AE_IFREG || type == 0)
        return member_kind::data;
    return type == AE_IFDIR ? member_kind::folder : member_kind::no_data;
}

std::int64_t member_size(struct archive_entry* entry)
{
    return archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
}

void begin_member_name(list_walk& w, level& at)
{
    at.chain_before = w.chain_len;
    if (w.chain_len > 0 && w.chain_len < sizeof w.chain - 1)
        w.chain[w.chain_len++] = ':';
    const std::string_view name = w.entry_name;
    const std::size_t room = sizeof w.chain - 1 - w.chain_len;
    const std::size_t n = name.size() < room ? name.size() : room;
    std::memcpy(w.chain + w.chain_len, name.data(), n);
    w.chain_len += n;
    w.chain[w.chain_len] = '\0';
    w.cut_to = w.chain_len;
}

namespace {

bool glanced_enough(std::string_view bytes)
{
    return bytes.size() >= GLANCE_BYTES;
}

} // namespace

member_head gather_member(list_walk& w, level& at)
{
    if (w.glance) {
        // The stream's whole buffer takes a millisecond to unpack; a look at
        // a list's first lines needs a few kilobytes of it.
        const std::string_view head = stream_gather(at.member, glanced_enough);
        if (head.size() < GLANCE_BYTES || w.rules.holds_list(head, false))
            return {head, head.size() < GLANCE_BYTES};
    }
    const std::string_view head = stream_gather(at.member);
    return {head, head.size() < STREAM_BUFFER_SIZE};
}

bool open_member(list_walk& w, level& at)
{
    at.ahead = nullptr;
    at.member = stream_open_reader(member_bytes, &at);
    if (at.member != nullptr)
        return true;
    set_fault(w, walk_fault::too_many_streams);
    return false;
}

void read_member_ahead(list_walk& w, level& at)
{
    if (w.glance || stream_may_wait(w.file))
        return;
    at.ahead = start_read_ahead(member_bytes, &at);
    if (at.ahead != nullptr) {
        stream_set_reader(at.member, read_ahead_bytes, at.ahead);
        stream_set_lender(at.member, read_ahead_block, at.ahead);
    }
}

bool end_member(list_walk& w, level& at, bool forget_name_now)
{
    bool whole = true;
    if (at.member != nullptr) {
        whole = stream_drain(at.member);
        // The thread has given its end: what it wrote (the sum, the failure) is there once it is gone.
        stop_read_ahead(at.ahead);
        at.ahead = nullptr;
        if (!whole)
            set_read_failure(w, at.member);
        if (whole && at.cpio_crc && at.sum != at.expected) {
            set_fault(w, walk_fault::cpio_sum_wrong);
            whole = false;
        }
        stream_close(at.member);
        at.member = nullptr;
    }
    w.cut_to = at.chain_before;
    if (forget_name_now)
        forget_passed_over(w);
    return whole;
}

void forget_passed_over(list_walk& w)
{
    if (w.cut_to < w.chain_len) {
        w.chain_len = w.cut_to;
        w.chain[w.chain_len] = '\0';
    }
}
