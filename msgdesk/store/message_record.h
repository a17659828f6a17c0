// The in-memory record of one message, as the lists of the store hold it.
#pragma once

#include <cstdint>
#include <string>

namespace orn::store {

struct LaunchEntry {
  std::string text;
  std::string app;
  std::string param1;
};

struct MessageRecord {
  std::string title;
  std::string body;
  std::string date_received;
  std::string locale;
  std::string language;
  std::string url;
  std::string path;
  std::string date_expired;
  std::string category;
  LaunchEntry launch[3];
  std::string machines;
  std::string urltext;
  bool urgent = false;       // new records only
  int32_t id = -1;           // number by which the page names the message
  int32_t priority = 0;
  bool present = true;       // false once deleted
  bool bubbleshown = false;  // new records only
  bool listed = false;       // set for records of the read list
};

}  // namespace orn::store
