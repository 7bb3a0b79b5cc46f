/*
 * Writes the seed corpora of the network fuzz targets with the project's own
 * configuration writer:
 *
 *   fuzz_make_seeds CORPUS_DIR
 *
 * writes CORPUS_DIR/netconfig/ (whole replies and XML documents: a default
 * configuration, escaped CDATA values, a hostile reply) and CORPUS_DIR/vmnet/
 * (callback sequences: a reply in pieces, several services interleaved, a
 * full row of one service, the online map-data pass-through).
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/netconfig/netconfigwriter.h"

namespace nc = navi::netconfig;

namespace {

bool Write(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Text(const nc::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// One callback record of fuzz_vmnet.
void Record(std::string &out, uint8_t status, uint8_t service, uint8_t offset, const std::string &piece)
{
    out += static_cast<char>(status);
    out += static_cast<char>(service);
    out += static_cast<char>(offset);
    out += static_cast<char>(piece.size() & 0xFF);
    out += static_cast<char>(piece.size() >> 8);
    out += piece;
}

// Status selectors of fuzz_vmnet.
constexpr uint8_t kPiece = 0, kFinished = 3, kFailed = 4, kTimeout = 5, kStopped = 6;

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    const nc::Key key = nc::engineKey();
    const nc::Document base = nc::defaultDocument("https://127.0.0.1:8443/netconfig");
    nc::Document escaped = base;
    escaped.textForm = nc::TextForm::EscapedCData;
    nc::Document noBackup = base;
    noBackup.omit = {"CfgHostBak"};
    nc::Envelope padded;
    padded.afterStream = {0x01};

    bool ok = Write(root + "/netconfig/default-reply", Text(nc::reply(base, key))) &&
              Write(root + "/netconfig/default.xml", nc::xmlText(base)) &&
              Write(root + "/netconfig/escaped-cdata.xml", nc::xmlText(escaped)) &&
              Write(root + "/netconfig/no-backup-host.xml", nc::xmlText(noBackup)) &&
              Write(root + "/netconfig/bad-padding-reply", Text(nc::reply(base, key, padded)));

    const std::string reply = Text(nc::reply(base, key));
    std::string pieces;
    Record(pieces, kPiece, 10, 0, reply.substr(0, 40));
    Record(pieces, kPiece, 10, 0, reply.substr(40));
    Record(pieces, kFinished, 10, 0, reply);
    Record(pieces, kPiece, 9, 1, "weather");
    Record(pieces, kTimeout, 9, 1, "");
    ok = ok && Write(root + "/vmnet/config-in-pieces", pieces);

    std::string mixed;
    for (uint8_t service = 0; service < 12; ++service) {
        Record(mixed, kPiece, service, service, "piece of " + std::to_string(service));
    }
    for (uint8_t service = 0; service < 12; ++service) {
        Record(mixed, service % 2 ? kFinished : kFailed, service, service, "whole body");
    }
    Record(mixed, kStopped, 3, 7, "");
    ok = ok && Write(root + "/vmnet/services-interleaved", mixed);

    std::string full;
    for (uint8_t task = 0; task < 21; ++task) {
        Record(full, kPiece, 4, task, std::string(300, static_cast<char>('a' + task)));
    }
    for (uint8_t task = 0; task < 21; ++task) {
        Record(full, kFinished, 4, task, "");
    }
    Record(full, kPiece, 7, 19, "Begin:");
    Record(full, kFinished, 7, 19, "Begin:EndNetMap");
    ok = ok && Write(root + "/vmnet/full-row", full);
    if (!ok) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write into %s\n", root.c_str());
        return 1;
    }
    return 0;
}
