// HTTP/1.0 GET against a real server on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "http_server.h"
#include "platform/platform.h"

using namespace std::string_literals;

namespace {

// Short, stable names for the cases in test listings.
std::string shown(const std::string& bytes) {
  // Prints at most the first 24 bytes with gtest's escaping and appends the total size when there
  // are more. A 1 MiB body therefore shows as its first 24 bytes quoted, followed by ...(1048576
  // bytes).
  const std::string printed = testing::PrintToString(bytes.substr(0, 24));
  return bytes.size() > 24 ? printed + "...(" + std::to_string(bytes.size()) + " bytes)" : printed;
}

struct BodyCase {
  int status;
  std::string body;
  std::string expected;
};
// Found by argument-dependent lookup, so gtest uses it to label each instance instead of dumping
// the raw struct.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.status << " " << shown(c.body); }

class HttpBody : public testing::TestWithParam<BodyCase> {};

// The body is the result whatever the status: a 404 or 500 is not turned into empty text.
TEST_P(HttpBody, IsReturnedWhateverTheStatus) {
  TestHttpServer server;
  server.set("/gmtool.ini", GetParam().status, GetParam().body);
  EXPECT_EQ(platform::http_get(server.url("/gmtool.ini")), GetParam().expected);
}

// The zero-byte rows show the text stopping at the first zero byte, even 300000 bytes in. The last
// row shows a 1 MiB body coming back whole.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpBody,
    testing::Values(BodyCase{200, "1.0-notes", "1.0-notes"},
                    BodyCase{200, "203.0.113.7\r\n", "203.0.113.7\r\n"},  // nothing trimmed
                    BodyCase{200, "  1.1 \n\n", "  1.1 \n\n"},
                    BodyCase{404, "<html>gone</html>", "<html>gone</html>"},
                    BodyCase{500, "Internal error", "Internal error"},
                    BodyCase{200, "", ""},
                    BodyCase{200, "1.1\0garbage"s, "1.1"},  // the text ends at a zero byte
                    BodyCase{200, "\0after"s, ""},
                    BodyCase{200, "\xCC\xE1\xCA\xBE", "\xCC\xE1\xCA\xBE"},
                    BodyCase{200, std::string(300000, 'x') + '\0' + "tail",
                             std::string(300000, 'x')},
                    BodyCase{200, std::string(1 << 20, 'y'), std::string(1 << 20, 'y')}));

// A path the server was never given answers with its 404 page, and that page's body is returned
// like any other.
TEST(Http, UnknownPathGivesTheErrorPage) {
  TestHttpServer server;
  const std::string body = platform::http_get(server.url("/dyndns/getip"));
  EXPECT_NE(body.find("404"), std::string::npos) << body;
}

// Requests are recorded in arrival order, with the query kept verbatim on the request line.
// Neither request carries a User-Agent or an Expect header.
TEST(Http, SendsAPlainHttp10Get) {
  TestHttpServer server;
  server.set("/dyndns/getip", 200, "198.51.100.1");
  // The query makes it another path here, so the answer is the 404 page.
  EXPECT_NE(platform::http_get(server.url("/dyndns/getip?x=1")).find("404"), std::string::npos);
  ASSERT_EQ(platform::http_get(server.url("/dyndns/getip")), "198.51.100.1");
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("GET /dyndns/getip HTTP/1.0\r\n", 0), 0u) << requests[1];
  EXPECT_EQ(requests[0].rfind("GET /dyndns/getip?x=1 HTTP/1.0\r\n", 0), 0u) << requests[0];
  for (const std::string& request : requests) {
    EXPECT_EQ(request.find("User-Agent"), std::string::npos) << request;
    EXPECT_EQ(request.find("Expect"), std::string::npos) << request;
  }
}

// Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The socket is
// closed without ever listening, so a connection to that port is refused.
TEST(Http, FailureGivesEmptyText) {
  // A port that nothing listens on: bind one, learn its number, close it.
  int port = 0;
  {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    close(sock);
  }
  EXPECT_EQ(platform::http_get("http://127.0.0.1:" + std::to_string(port) + "/gmtool.ini"), "");
  EXPECT_EQ(platform::http_get(""), "");
  EXPECT_EQ(platform::http_get("not a url"), "");
  EXPECT_EQ(platform::http_get("http://"), "");
  // 99999 exceeds 65535, the largest TCP port, so the address itself is invalid.
  EXPECT_EQ(platform::http_get("http://127.0.0.1:99999/"), "");
}

TEST(Http, OnlyWebAddressesAreFetched) {
  // A settings value must not turn the GET into a read of a local file.
  const std::string path = std::filesystem::temp_directory_path() / "http_test_local.txt";
  std::ofstream(path) << "local secret";
  EXPECT_EQ(platform::http_get("file://" + path), "");
  std::filesystem::remove(path);
}

// The single recorded request shows the GET reached the server and was not sent again after the
// time-out.
TEST(Http, ASilentServiceTimesOutWithEmptyText) {
  TestHttpServer server;
  server.set("/gmtool.ini", 200, "2.0");
  server.set_delay_ms(30000);  // far beyond the request's time-out
  EXPECT_EQ(platform::http_get(server.url("/gmtool.ini")), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

// The same server answers twenty times with a new body each time; a count of 20 shows exactly one
// request per call.
TEST(Http, ManyRequestsInARow) {
  TestHttpServer server;
  for (int i = 0; i < 20; ++i) {
    server.set("/n", 200, std::to_string(i));
    EXPECT_EQ(platform::http_get(server.url("/n")), std::to_string(i));
  }
  EXPECT_EQ(server.requests().size(), 20u);
}

}  // namespace
