// What the lookups share: the walk of a relation that gathers persons into the caller's record
// and a chain of global blocks behind it.
#pragma once

#include <memory>
#include <vector>

#include "contactbook/queries.h"
#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "xbase/context.h"
#include "xbase/expression.h"
#include "xbase/relation.h"

namespace qv::contactbook {

// Walks from the relation's top while the engine answers 0. Rows of `table` marked deleted, and
// blank rows of a slave without a match, are passed over; the first row taken is copied into
// head, each later one (when `chain`) into a new locked global block linked from the record
// taken last; without `chain` the walk ends at the first row taken. A block that cannot be made ends the walk. `taken` sees each record. Returns
// the engine's last answer.
int CollectPersons(qv::xbase::Relation& relation, ADDRESS& table, tagADDR_RECORD* head, bool chain,
                   void (*taken)(const tagADDR_RECORD&) = nullptr);

// The caller lookup's relation over one ADDRESS object, compiled once and run again for each
// number while the object stays open. Its eight slot calculations are made from the templates with a stand-in for each text;
// a lookup gives their literals the connection's texts, which so never pass through the parser.
// The calculations are out of the context's namespace while kept.
class PreparedPhoneLookup {
 public:
  // Not usable when a template does not take its text as a literal of its own, or when the engine
  // refuses a calculation or the query: the lookup then builds and parses its query each time.
  static std::unique_ptr<PreparedPhoneLookup> Make(const PhoneTemplates& templates, ADDRESS& table);
  bool Usable() const { return !m_calcs.empty(); }
  ~PreparedPhoneLookup();
  PreparedPhoneLookup(const PreparedPhoneLookup&) = delete;
  PreparedPhoneLookup& operator=(const PreparedPhoneLookup&) = delete;

  bool Serves(const PhoneTemplates& templates) const;
  // Whether it was made with the templates that this resource module gives a connection with
  // these parts filled (PhoneParts); a module handle is never given to another module, so the
  // texts behind it cannot change while it is kept.
  bool Serves(HINSTANCE resources, unsigned parts) const { return resources == m_hResources && parts == m_nParts; }
  void MadeFor(HINSTANCE resources, unsigned parts) {
    m_hResources = resources;
    m_nParts = parts;
  }
  // The relation, its literals holding the connection's texts (the number in dial digits).
  qv::xbase::Relation& Bind(const tagPHONE_CONNECTION& connection);

 private:
  PreparedPhoneLookup() = default;
  void Release();
  struct Literal {
    qv::xbase::Calculation* calc;
    std::size_t index;
    CString PhoneTemplates::*text;  // which of the connection's texts it takes
  };
  PhoneTemplates m_templates;
  HINSTANCE m_hResources = nullptr;
  unsigned m_nParts = ~0u;
  qv::xbase::Context* m_pContext = nullptr;
  std::vector<qv::xbase::Calculation*> m_calcs;
  std::vector<Literal> m_literals;
  qv::xbase::Relation m_relation;
};

// The registration's prepared lookup for these templates on its ADDRESS object, made when it has
// none; null when none can be made. A registration keeps one per set of templates and drops them
// before its tables close.
PreparedPhoneLookup* PreparedPhoneLookupFor(std::vector<std::unique_ptr<PreparedPhoneLookup>>& kept,
                                            const PhoneTemplates& templates, ADDRESS& table);

// Which of the connection's texts a lookup searches by (the templates LoadPhoneTemplates takes),
// a bit each: country, area, number, description.
unsigned PhoneParts(const tagPHONE_CONNECTION& connection);

// The registration's usable prepared lookup for a connection with these parts under this
// resource module, as PreparedPhoneLookupFor made and marked it; null when there is none yet, so
// that the templates need not be loaded for every call.
PreparedPhoneLookup* KeptPhoneLookup(std::vector<std::unique_ptr<PreparedPhoneLookup>>& kept, HINSTANCE resources,
                                     unsigned parts);

}  // namespace qv::contactbook
