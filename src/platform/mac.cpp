// The hardware address of the first network adapter, in the system's own order of adapters.
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

using Hardware = std::array<unsigned char, 6>;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where no socket can be had, sysfs gives "52:54:00:ab:cd:ef"; adapters with longer addresses
// (InfiniBand) or none do not count.
std::optional<Hardware> from_sysfs(const std::string& name) {
  std::ifstream file("/sys/class/net/" + name + "/address");
  std::string text;
  if (!file || !std::getline(file, text)) return std::nullopt;
  if (text.size() != 17) return std::nullopt;
  Hardware address{};
  for (std::size_t i = 0; i < 6; ++i) {
    const int high = hex_digit(text[i * 3]);
    const int low = hex_digit(text[i * 3 + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
    address[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return address;
}

// The kernel's own answer, in this process's network namespace (sysfs shows the namespace it was
// mounted in); Ethernet addresses only.
std::optional<Hardware> from_ioctl(int sock, const std::string& name) {
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(sock, SIOCGIFHWADDR, &request) != 0) return std::nullopt;
  if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return std::nullopt;
  Hardware address{};
  std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
  return address;
}

bool is_loopback(int sock, const std::string& name) {
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(sock, SIOCGIFFLAGS, &request) == 0) return (request.ifr_flags & IFF_LOOPBACK) != 0;
  return name == "lo";
}

}  // namespace

std::string first_mac_address() {
  struct if_nameindex* adapters = if_nameindex();
  if (adapters == nullptr) return {};
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::string result;
  for (const struct if_nameindex* adapter = adapters;
       adapter->if_index != 0 && adapter->if_name != nullptr; ++adapter) {
    const std::string name = adapter->if_name;
    if (is_loopback(sock, name)) continue;
    std::optional<Hardware> address;
    if (sock >= 0) address = from_ioctl(sock, name);
    if (!address) address = from_sysfs(name);
    if (!address || *address == Hardware{}) continue;
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", (*address)[0], (*address)[1],
                  (*address)[2], (*address)[3], (*address)[4], (*address)[5]);
    result = text;
    break;
  }
  if (sock >= 0) close(sock);
  if_freenameindex(adapters);
  return result;
}

}  // namespace platform
