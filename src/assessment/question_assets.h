// Internal: a question's asset collections, and the assets a pool load read
// but no host has asked for yet, held behind Question's one pointer. A
// question whose assets nobody has loaded, set or asked for (a fresh clone,
// a question the host only filled with texts) holds nothing here.
//
// A pool holds thousands of questions and a host reads the assets of few of
// them, so the load keeps them compactly: the entries side by side in one
// buffer, each a header followed by the step (keyed lists) and the text. A
// getter builds its collection from them when first asked, and the pool's
// writer reads them in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "quorl/assessment/question.h"

namespace quorl {

// Hidden: the class around it is exported, this part of it is not.
struct __attribute__((visibility("hidden"))) Question::Assets {
  enum List : uint8_t {
    kAnswers,
    kBGImages,
    kCorrectBGImages,
    kDialogBoxes,
    kTaskPaneList,
    kDivIDs,
    kQuestionImages
  };

  // The assets of `q`, created when it has none.
  static Assets& Of(const Question& q) {
    if (!q.assets_) q.assets_ = std::make_unique<Assets>();
    return *q.assets_;
  }
  // The assets of `q`, or an empty set when it has none; never creates.
  static const Assets& Get(const Question& q);

  // The collections, each created on first use by Question's getters.
  std::shared_ptr<TextList> answers;
  std::shared_ptr<StepTexts> bg_images;
  std::shared_ptr<StepTexts> correct_bg_images;
  std::shared_ptr<StepDialogBoxes> dialog_boxes;
  std::shared_ptr<TextList> task_pane_list;
  std::shared_ptr<StepTexts> div_ids;
  std::shared_ptr<TextList> question_images;

  bool IsPending(List list) const { return (pending_lists >> list) & 1u; }

  // Appends one pending asset of `list`: its dialog-box Index (0 for the
  // other lists), its step (empty for the unkeyed lists) and the text that
  // `append(std::string&)` appends, written in place.
  template <class AppendText>
  void AddPending(List list, int16_t index, std::string_view step, AppendText&& append) {
    const std::size_t at = pending.size();
    pending.append(sizeof(Entry), '\0');  // the header, filled in once the text's size is known
    pending.append(step);
    const std::size_t value = pending.size();
    append(pending);
    const Entry e{static_cast<uint32_t>(step.size()), static_cast<uint32_t>(pending.size() - value), index,
                  list};
    std::memcpy(pending.data() + at, &e, sizeof e);
    Range& r = ranges_[list];
    if (r.begin == r.end) r.begin = static_cast<uint32_t>(at);
    r.end = static_cast<uint32_t>(pending.size());
    pending_lists |= static_cast<uint8_t>(1u << list);
  }

  // Calls fn(index, step, text) for every pending asset of `list`, in load
  // order; nothing once the list's collection took them over.
  template <class Fn>
  void ForEachPending(List list, Fn&& fn) const {
    if (!IsPending(list)) return;
    const char* p = pending.data() + ranges_[list].begin;
    const char* const end = pending.data() + ranges_[list].end;
    while (p < end) {
      Entry e;
      std::memcpy(&e, p, sizeof e);
      p += sizeof e;
      const std::string_view step(p, e.key_size);
      p += e.key_size;
      const std::string_view text(p, e.value_size);
      p += e.value_size;
      if (e.list == list) fn(e.index, step, text);
    }
  }

  // The items of an unkeyed list (texts) and of a keyed one (step, text):
  // its collection once there is one, otherwise what the load left pending.
  template <class Fn>
  void ForEachText(List list, const std::shared_ptr<TextList>& items, Fn&& fn) const {
    if (items) {
      for (const std::string& text : *items) fn(std::string_view(text));
    } else {
      ForEachPending(list, [&](int16_t, std::string_view, std::string_view text) { fn(text); });
    }
  }
  template <class Fn>
  void ForEachStep(List list, const std::shared_ptr<StepTexts>& items, Fn&& fn) const {
    if (items) {
      for (const auto& [step, text] : *items) fn(std::string_view(step), std::string_view(text));
    } else {
      ForEachPending(list, [&](int16_t, std::string_view step, std::string_view text) { fn(step, text); });
    }
  }

  // The collection `held` of `list`, built from its pending assets when
  // there is none yet.
  const std::shared_ptr<TextList>& Texts(List list, std::shared_ptr<TextList> Assets::*held) {
    if (!(this->*held)) this->*held = MakeTextList(list);
    return this->*held;
  }
  const std::shared_ptr<StepTexts>& Steps(List list, std::shared_ptr<StepTexts> Assets::*held) {
    if (!(this->*held)) this->*held = MakeStepTexts(list);
    return this->*held;
  }
  // A collection the host gave in place of `list`'s.
  template <class C>
  void Replace(List list, std::shared_ptr<C> Assets::*held, std::shared_ptr<C> value) {
    this->*held = std::move(value);
    DropPending(list);
  }

  // The list's collection has taken over (or replaced) its pending assets;
  // the buffer goes once no list is pending.
  void DropPending(List list);
  // A new collection holding the list's pending assets, which it takes over.
  std::shared_ptr<TextList> MakeTextList(List list);
  std::shared_ptr<StepTexts> MakeStepTexts(List list);
  std::shared_ptr<StepDialogBoxes> MakeDialogBoxes();

  // The pending assets in load order; bit n of pending_lists is set while
  // list n is still held here.
  std::string pending;
  uint8_t pending_lists = 0;

 private:
  // Where a list's entries lie in `pending`: a load reads each list in one
  // go, so they stand together and a list is read without passing over the
  // others. (Entries of other lists within the range are skipped.)
  struct Range {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  Range ranges_[kQuestionImages + 1];

  // The header of one pending asset, followed by key_size bytes of step and
  // value_size bytes of text (a dialog box's Answer).
  struct Entry {
    uint32_t key_size;
    uint32_t value_size;
    int16_t index;  // a dialog box's Index
    List list;
  };
};

}  // namespace quorl
