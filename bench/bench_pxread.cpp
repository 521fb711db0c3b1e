// The Paradox peer of bench/peers.sh: reads a Paradox table through pxlib
// the plain way, record by record, and writes its alphanumeric fields as
// CSV to standard output, every value quoted ("" inside doubled), the
// table's own bytes (no recoding), lines ending in LF:
//
//   bench_pxread TABLE.DB > TABLE.csv
//
// A record of the .DB file is its fields' bytes one after another, each
// px_flen long in the order of the header's field list; pxlib finds the
// records through the header's block chain. Exits 1 when the table cannot
// be read.

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>

namespace {

void PutQuoted(const char* value)
{
    putchar('"');
    for (const char* c = value; *c; ++c) {
        if (*c == '"')
            putchar('"');
        putchar(*c);
    }
    putchar('"');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_pxread TABLE.DB\n");
        return 2;
    }
    pxdoc_t* doc = PX_new();
    if (!doc || PX_open_file(doc, argv[1]) < 0) {
        std::fprintf(stderr, "bench_pxread: cannot open %s\n", argv[1]);
        return 1;
    }
    const int records = PX_get_num_records(doc);
    const int fieldCount = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    char* record = static_cast<char*>(std::malloc(size_t(doc->px_head->px_recordsize)));
    if (!record || !fields)
        return 1;
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc, r, record)) {
            std::fprintf(stderr, "bench_pxread: record %d cannot be read\n", r + 1);
            return 1;
        }
        int offset = 0;
        for (int f = 0; f < fieldCount; ++f) {
            if (f > 0)
                putchar(',');
            if (fields[f].px_ftype == pxfAlpha) {
                char* value = nullptr;
                if (PX_get_data_alpha(doc, record + offset, fields[f].px_flen, &value) > 0 && value) {
                    PutQuoted(value);
                    doc->free(doc, value);
                } else {
                    PutQuoted("");
                }
            }
            offset += fields[f].px_flen;
        }
        putchar('\n');
    }
    std::free(record);
    PX_close(doc);
    PX_delete(doc);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
