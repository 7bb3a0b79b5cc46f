// The loopback stand-in of the map-data service as the online suites play
// it: the requests it sees (their path lists) and the replies it sends,
// written by tools/mapdb.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tools/mapdb/mapdb_online.h"

namespace navi::test {

inline constexpr char kMapService[] = "/VMNavi/MapLoad";
inline constexpr char kMapBodyHead[] = "type=data&anever=&dataver=V27.0.030000.0001&reqdata=";

// The paths of a comma-separated list; an empty list names none.
inline std::vector<std::string> splitPaths(const std::string &list)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

// The path list a map-data request asks for; "<body>" when the body is not
// one of a map-data request.
inline std::string pathsOf(const HttpTestRequest &request)
{
    const std::string head = kMapBodyHead;
    return request.body.rfind(head, 0) == 0 ? request.body.substr(head.size()) : "<" + request.body + ">";
}

// The map-data requests the server saw, as their path lists, in order; each
// was a POST.
inline std::vector<std::string> mapRequests(const HttpTestServer &server)
{
    std::vector<std::string> out;
    for (const HttpTestRequest &r : server.requests()) {
        if (r.path == kMapService) {
            EXPECT_EQ(r.method, "POST");
            out.push_back(pathsOf(r));
        }
    }
    return out;
}

// A reply body of these records.
inline std::string replyText(const std::vector<mapdb::OnlineRecord> &records)
{
    const std::vector<uint8_t> bytes = mapdb::onlineReply(records);
    return std::string(bytes.begin(), bytes.end());
}

// A reply body of one record per path the request asks for, in its order.
inline std::string replyTo(const HttpTestRequest &request,
                           const std::function<mapdb::OnlineRecord(const std::string &path)> &recordOf)
{
    std::vector<mapdb::OnlineRecord> records;
    for (const std::string &path : splitPaths(pathsOf(request))) {
        records.push_back(recordOf(path));
    }
    return replyText(records);
}

// The "no data" record of a path.
inline mapdb::OnlineRecord noDataRecord(const std::string &path) { return {path, {}, true, false, false}; }

}  // namespace navi::test
