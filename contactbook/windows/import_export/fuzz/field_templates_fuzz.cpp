// Fuzzes the import's and export's field templates: the input is a template, then after the part
// marker the text of one imported column. The text is split by the template into the fields of a
// table row ("[First Name]", "[Last Name]", "{Company}", "[Notes]", a memo), the labels the
// template uses are collected, and the template is filled from the row as the export fills it,
// with and without the notes, in one go and parsed once for row after row: both must give the
// same text. The table is made once and made again when its memo file has grown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contactbook/engine_helpers.h"
#include "field_templates.h"
#include "fuzz_input.h"
#include "grid.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace {

constexpr const char* kCaptions[] = {"First Name", "Last Name", "Company", "Notes"};

class Row {
 public:
  Row() { make(); }
  ~Row() { clear(); }

  // The labels of the import (captions as they stand) and of the export (in brackets).
  CPtrList import_labels, export_labels;

  void renew_when_grown() {
    std::error_code ec;
    if (std::filesystem::file_size(dir_ / "T.DBT", ec) > (1u << 20)) make();
  }

 private:
  void make() {
    clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_, ec);
    const std::vector<qv::xbase::FieldSpec> specs = {
        {"FIRST_NAME", 'C', 20, 0}, {"LAST_NAME", 'C', 20, 0}, {"COMPANY", 'C', 30, 0}, {"NOTES", 'M', 10, 0}};
    table_.create(context_, (dir_ / "T").string(), specs);
    table_.append_start();
    table_.blank();
    table_.append();
    table_.go(1);
    table_.lock_record();
    for (int i = 0; i < 4; ++i) {
      fields_.push_back(std::make_unique<qv::xbase::Field>(table_.field_at(i)));
      for (CPtrList* labels : {&import_labels, &export_labels}) {
        auto* label = new CFieldLabel(fields_.back().get(), 0, FALSE);
        label->m_strCaption = labels == &import_labels ? CString(kCaptions[i]) : "[" + CString(kCaptions[i]) + "]";
        labels->AddTail(label);
      }
    }
  }

  void clear() {
    for (CPtrList* labels : {&import_labels, &export_labels}) {
      for (POSITION pos = labels->GetHeadPosition(); pos;) delete static_cast<CFieldLabel*>(labels->GetNext(pos));
      labels->RemoveAll();
    }
    fields_.clear();
    table_.close();
  }

  std::filesystem::path dir_ = qv::fuzz::scratch_dir() / "templates";
  qv::xbase::Context context_;
  qv::xbase::Table table_;
  std::vector<std::unique_ptr<qv::xbase::Field>> fields_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Row row;
  row.renew_when_grown();
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  const CString templ(reinterpret_cast<const char*>(parts[0].data()), static_cast<int>(parts[0].size()));
  const CString text(reinterpret_cast<const char*>(parts[1].data()), static_cast<int>(parts[1].size()));

  MapTemplateToFields(row.import_labels, templ, text);

  CColumn column(10, 100);
  column.m_strTitle = templ;
  CPtrList used;
  CollectUsedLabels(row.export_labels, used, &column);

  const CTemplateFill parsed_once(templ, row.export_labels);
  for (BOOL notes : {FALSE, TRUE}) {
    CString filled = templ;
    ReplaceFieldsInTemplate(filled, row.export_labels, notes);
    std::string appended;
    parsed_once.AppendTo(appended, notes);
    if (std::string_view(filled, static_cast<size_t>(filled.GetLength())) != appended) std::abort();
    CString first = templ;
    for (POSITION pos = row.export_labels.GetHeadPosition(); pos;)
      ReplaceFieldInTemplate(first, static_cast<const CFieldLabel*>(row.export_labels.GetNext(pos)), notes);
  }
  return 0;
}
