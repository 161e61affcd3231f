#include "support/fixture_catalogue.hh"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "catalogue/font_entry.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"

namespace vmtest {
namespace {

void copy_name(char *field, const std::string &text) {
  size_t n = text.size() < kEntryNameSize - 1 ? text.size() : kEntryNameSize - 1;
  memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

FixtureCatalogue::FixtureCatalogue(const std::vector<FaceRow> &rows) {
  FcLibraryState &state = FcState();
  saved_head_ = state.head;
  saved_tail_ = state.tail;
  saved_config_ = state.config;
  FcFontEntry *previous = nullptr;
  for (size_t i = 0; i < rows.size(); i++) {
    FcFontEntry *e = (FcFontEntry *)FcAllocZero(1, sizeof(FcFontEntry));
    if (!e) abort();
    snprintf(e->path, sizeof e->path, "/fixture/%zu.ttf", i);
    copy_name(e->family, rows[i].family);
    copy_name(e->style, rows[i].style);
    FcMatchKeysInit(e);
    if (previous) previous->next = e;
    previous = e;
    entries_.push_back(e);
  }
  config_ = FcAlloc(1);
  if (!config_) abort();
  state.head = entries_.empty() ? nullptr : entries_.front();
  state.tail = previous;
  state.config = config_;
  if (!FcMatchIndexRefresh()) abort();
}

FixtureCatalogue::~FixtureCatalogue() {
  FcLibraryState &state = FcState();
  FcMatchIndexForget();
  // FcFini may have released everything already, and a later load may
  // have installed a catalogue of its own.
  const bool ours =
      state.config == config_ && state.head == (entries_.empty() ? nullptr : entries_.front());
  if (ours) {
    for (FcFontEntry *e : entries_) FcFree(e);
    FcFree(config_);
  }
  state.head = saved_head_;
  state.tail = saved_tail_;
  state.config = saved_config_;
}

int FixtureCatalogue::RowOf(const FcFontEntry *entry) const {
  for (size_t i = 0; i < entries_.size(); i++)
    if (entries_[i] == entry) return (int)i;
  return -1;
}

}  // namespace vmtest
