// Why a walk failed: the code, the member it was found in, and what only the archive library or zlib could say.
#include "archives/archive_layers.h"

#include "system/byte_stream.h"
#include "archives/member_name.h"

std::string_view chain_of(const list_walk& w)
{
    return std::string_view(w.chain, w.chain_len);
}

// Why the walk failed, in the member whose reading failed, if any; words
// are what only a library can say.
void set_fault(list_walk& w, walk_fault fault, std::string_view words)
{
    w.fault = fault;
    static_cast<void>(copy_text(w.where, w.chain_len > 0 ? chain_of(w) : std::string_view{}));
    static_cast<void>(copy_text(w.failure, words));
}

void fail_from(list_walk& w, struct archive* reader, walk_fault fault)
{
    if (w.failure_is_ours)
        return;
    const char* why = archive_error_string(reader);
    set_fault(w, fault, why != nullptr ? why : "");
}

// The walk's fault for gzip data that could not be read, with zlib's words.
walk_fault fault_of(gzip_fault fault)
{
    switch (fault) {
    case gzip_fault::unreadable:
        return walk_fault::packed_unreadable;
    case gzip_fault::cut_short:
        return walk_fault::packed_cut_short;
    case gzip_fault::no_memory:
        return walk_fault::no_memory;
    default:
        return walk_fault::damaged_data;
    }
}

void set_read_failure(list_walk& w, const byte_stream* stream)
{
    if (w.fault != walk_fault::none)
        return;
    set_fault(w, walk_fault::unreadable);
    w.system = stream_error(stream);
}
