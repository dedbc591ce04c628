/*
 * Builds five named texts for the converters to be measured on, and can write them to a directory
 * with a tab-separated manifest. Three come whole from gzip files; two are derived from those in
 * memory, one keeping pure-ASCII lines and the other planting unmappable characters and stray
 * bytes in dense Chinese. The derivations run before the source strings are moved into the result.
 * Loading is all or nothing: one unreadable corpus file gives an empty vector and a message in
 * *error.
 */
#include "bench_inputs.h"

#include <fstream>

#include "gzip_file.h"

namespace {

// Tested before each line or character is added, so a derived text can pass 1,048,576 bytes by the
// last piece appended.
constexpr size_t DERIVED_INPUT_BYTES = 1 << 20;

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// English text: the pure-ASCII lines of the message catalogs, whole lines
// up to about 1 MiB.
std::string ascii_lines_of(const std::string &text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size() && out.size() < DERIVED_INPUT_BYTES) {
        size_t end = text.find('\n', pos);
        // The newline stays with its line, and a last line without one ends at the text's end. For
        // "ab\ncd" the ends are 3 and 5; end always exceeds pos, so the loop advances.
        end = end == std::string::npos ? text.size() : end + 1;
        bool ascii = true;
        for (size_t i = pos; i < end && ascii; ++i)
            ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (ascii)
            out.append(text, pos, end - pos);
        pos = end;
    }
    return out;
}

// Dense Chinese with, every 40 characters, one that Big5 lacks (the
// replacement path) and, every 150, a stray byte (the illegal path).
std::string mixed_from(const std::string &cjk) {
    static const char *const no_big5_code[] = {
        "\xC3\xA9",          // U+00E9 LATIN SMALL LETTER E WITH ACUTE
        "\xF0\x9F\x98\x80",  // U+1F600 GRINNING FACE
        "\xED\x95\x9C",      // U+D55C HANGUL SYLLABLE HAN
        "\xE0\xB8\x81",      // U+0E01 THAI CHARACTER KO KAI
    };
    static const char stray_bytes[] = {'\xFF', '\x80'};
    std::string out;
    size_t chars = 0, inserted = 0, strays = 0;
    for (size_t i = 0; i < cjk.size() && out.size() < DERIVED_INPUT_BYTES;) {
        // Starting at 1 guarantees progress even if the text begins with a continuation byte.
        size_t len = 1;
        while (i + len < cjk.size() && is_continuation(static_cast<unsigned char>(cjk[i + len])))
            ++len;
        out.append(cjk, i, len);
        i += len;
        ++chars;
        // Only source characters are counted, not insertions. At 600, a multiple of both 40 and
        // 150, the unmappable character goes in first and the stray byte after it.
        if (chars % 40 == 0)
            out += no_big5_code[inserted++ % 4];
        if (chars % 150 == 0)
            out += stray_bytes[strays++ % 2];
    }
    return out;
}

bool read_corpus(const std::string &dir, const std::string &name, std::string *text,
                 std::string *error) {
    const std::string path = dir + "/" + name + ".txt.gz";
    auto data = read_gzip_file(path);
    // An archive that unpacks to nothing counts as unreadable too; *text is left untouched on
    // failure.
    if (!data || data->empty()) {
        *error = "cannot read " + path;
        return false;
    }
    *text = std::move(*data);
    return true;
}

}  // namespace

size_t count_characters(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char b : utf8)
        n += !is_continuation(b);
    return n;
}

std::vector<bench_input> load_bench_inputs(const std::string &dir, std::string *error) {
    std::string cjk, man, po;
    if (!read_corpus(dir, "tw-cjk", &cjk, error) || !read_corpus(dir, "tw-man", &man, error) ||
        !read_corpus(dir, "tw-po", &po, error))
        return {};

    std::vector<bench_input> inputs;
    auto add = [&](std::string name, std::string description, std::string utf8, bool skip) {
        bench_input in{std::move(name), std::move(description), std::move(utf8), skip, 0};
        // Counts from in.utf8 because the parameter has already been moved from.
        in.characters = count_characters(in.utf8);
        inputs.push_back(std::move(in));
    };
    // Both derivations must precede the add calls, which move po and cjk away.
    std::string ascii = ascii_lines_of(po);
    std::string mixed = mixed_from(cjk);
    add("cjk", "tw-cjk: dense Chinese", std::move(cjk), false);
    add("man", "tw-man: manual pages, 79% ASCII", std::move(man), false);
    add("po", "tw-po: message catalogs, 88% ASCII", std::move(po), false);
    add("ascii", "pure ASCII: English lines of the message catalogs", std::move(ascii), false);
    add("mixed",
        "dense Chinese, every 40th character one Big5 lacks, every 150th a stray byte; "
        "illegal bytes skipped",
        std::move(mixed), true);
    return inputs;
}

bool dump_bench_inputs(const std::vector<bench_input> &inputs, const std::string &dir,
                       std::string *error) {
    std::ofstream manifest(dir + "/inputs.tsv");
    for (const bench_input &in : inputs) {
        const std::string path = dir + "/" + in.name + ".txt";
        std::ofstream f(path, std::ios::binary);
        f.write(in.utf8.data(), static_cast<std::streamsize>(in.utf8.size()));
        if (!f) {
            *error = "cannot write " + path;
            return false;
        }
        manifest << in.name << '\t' << (in.skip_illegal ? 1 : 0) << '\t' << in.characters << '\t'
                 << in.description << '\n';
    }
    // A failed open leaves the stream in a failed state that turns the insertions above into
    // no-ops, so one test here catches it.
    if (!manifest) {
        *error = "cannot write " + dir + "/inputs.tsv";
        return false;
    }
    return true;
}
