// The scene records' own helpers: the drawing tags of an object's name and
// the scene's copies of names.

#include "engine/records.h"

#include <cstring>

uint16_t render_flags_from_name(const char* name) {
  if (!name) return render_plain;
  auto has = [name](const char* tag) { return std::strstr(name, tag) != nullptr; };
  uint16_t flags = has("prs") || has("PRS") ? render_perspective : render_plain;
  if (has("env") || has("ENV")) flags |= render_env;
  if (has("cul") || has("CUL")) flags |= render_no_cull;
  if (has("spc")) flags |= render_spc;  // this tag has no capital form
  if (has("sp2") || has("SP2")) flags |= render_sp2;
  return flags;
}

char* SceneArena::copy_name(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = make_array<char>(length + 1);
  std::memcpy(copy, text, length + 1);
  return copy;
}

void SceneArena::keep() {
  kept_.clear();
  for (const Span& span : spans_) {
    const auto* bytes = static_cast<const unsigned char*>(span.at);
    kept_.insert(kept_.end(), bytes, bytes + span.size);
  }
}

void SceneArena::restore() {
  size_t at = 0;
  for (const Span& span : spans_) {
    if (at + span.size > kept_.size()) return;  // never kept, or records made since
    std::memcpy(span.at, kept_.data() + at, span.size);
    at += span.size;
  }
}
