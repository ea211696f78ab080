#include "quorl/curriculum/text_books.h"

#include <string>
#include <utility>
#include <vector>

#include "curriculum/catalogue_reading.h"
#include "curriculum/reference_document.h"
#include "curriculum/text_book_document.h"
#include "frame/collection_lookup.h"
#include "quorl/frame/class_table.h"
#include "store/persist.h"

namespace quorl {

namespace {

constexpr store::DocumentKind kKind{"TextBooks", "textBookList", store::Form::Full,
                                    /*reply_fails_save=*/false};

}  // namespace

// Creates an empty collection whenever the pointer is null, so after SetItems is given null the
// next call starts afresh instead of returning null.
std::shared_ptr<TextBookCollection> TextBooks::Items() const {
  if (!items_) items_ = std::make_shared<TextBookCollection>();
  return items_;
}

void TextBooks::SetItems(std::shared_ptr<TextBookCollection> items) { items_ = std::move(items); }

bool TextBooks::Load(const std::string& filename) {
  // Read straight from the parser's events, as LoadFromXMLNode reads the
  // DOM; applied once the document proved well-formed.
  std::vector<curriculum::RecordRead> records;
  curriculum::RecordEvents events(curriculum::kTextBookShape, records);
  if (!store::FetchEvents(kKind, filename, events)) return false;
  std::shared_ptr<TextBookCollection> items = Items();
  for (curriculum::RecordRead& record : records) {
    auto book = std::make_shared<TextBook>();
    curriculum::ApplyTextBook(*book, record);
    items->Add(book, book->ID);
  }
  return true;
}

bool TextBooks::Exists(const Variant& textBookID) {
  return frame::ExistsByKeyOrPosition(*Items(), textBookID);
}

bool TextBooks::LoadFromXMLNode(pugi::xml_node root) {
  xml::RequireNode(root, "TextBooks.LoadFromXMLNode");
  // Every child node is a record, whatever its name; the collection is not
  // emptied first, and a duplicate ID ends the load with the collection's
  // error, leaving the records added before it.
  std::shared_ptr<TextBookCollection> items = Items();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    auto book = std::make_shared<TextBook>();
    if (!book->LoadFromXMLNode(child)) return false;
    // The ID becomes the key, so the record has to be read from its node before it is added.
    items->Add(book, book->ID);
  }
  return true;
}

bool TextBooks::Save(const std::string& filename) {
  return store::SaveWith(kKind, filename,
                         [&](pugi::xml_node root, pugi::xml_document&) { return SaveToXMLNode(root); });
}

bool TextBooks::SaveToXMLNode(pugi::xml_node textBooksNode) {
  xml::RequireNode(textBooksNode, "TextBooks.SaveToXMLNode");
  std::shared_ptr<TextBookCollection> items = Items();
  xml::DomWriter w(textBooksNode, "TextBooks.SaveToXMLNode");
  w.AllOrNothing([&] {
    xml::WriteItems(w, *items, "textBook", "textbook",
                    [](auto& out, const TextBook& book) { curriculum::WriteTextBook(out, book); });
  });
  return true;
}

QUORL_REGISTER_CLASS(TextBooks)

}  // namespace quorl
