// Writes person rows into an open ADDRESS table for the tests.
#pragma once

#include <string>
#include <vector>

#include "contactbook/tables.h"

namespace contactbook::test {

struct PhoneSlot {
  int slot = 0;  // 0..7
  std::string country, area, number, description;
  int type = 0;
};

struct Person {
  int id = 0;
  std::string first, last, company;
  std::vector<PhoneSlot> phones;
  std::string email1, email_des1;
  int def_num = 0;
  std::string notes;
};

// Appends the row with the search forms and capability digits filled as the engine stores them.
void AppendPerson(ADDRESS& table, const Person& person);

}  // namespace contactbook::test
