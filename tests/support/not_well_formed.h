// Documents that are not well-formed XML 1.0, one per rule they break. Every
// reader must refuse each of them whole.
#pragma once

#include <string>
#include <vector>

// One case of the table: a label to show when it fails and the bytes to feed to a reader. The
// labels are made of letters and digits alone and differ from each other, so one of them is enough
// to find its document.
struct BadDocument {
  const char* name;
  // A std::string rather than a C string because some cases hold zero bytes: "NulByte" needs the
  // `s` suffix to carry its length past the \0, and the UTF-16 cases have a zero in every other
  // byte.
  std::string text;
};

// `ascii` as UTF-16 without a byte-order mark.
inline std::string Utf16WithoutMark(const std::string& ascii, bool big_endian) {
  std::string out;
  // Gives each character a zero high byte, which is right for ASCII only. "r1" (72 31) becomes 72
  // 00 31 00 in little-endian order and 00 72 00 31 in big-endian order, twice the length.
  for (char c : ascii) {
    if (big_endian) out += '\0';
    out += c;
    if (!big_endian) out += '\0';
  }
  return out;
}

inline const std::vector<BadDocument>& NotWellFormedDocuments() {
  using namespace std::string_literals;
  // Built once, on the first call, and shared by all callers, so references into it stay valid
  // until the program's static objects are destroyed. Several cases depend on exact bytes: C3
  // opens a two-byte sequence but 28 can't continue it, C0 AF spells "/" in two bytes where one is
  // due, ED A0 80 encodes the surrogate D800, and 81 has no character in windows-1252. Escapes
  // such as \x01 end at the "<" after them, which isn't a hex digit.
  static const std::vector<BadDocument> all = {
      {"Empty", ""},
      {"OnlyWhitespace", " \n "},
      {"OnlyAComment", "<!--c-->"},
      {"TwoRoots", "<r><a>1</a></r><r><a>2</a></r>"},
      {"TextBeforeRoot", "x<r><a>1</a></r>"},
      {"TextAfterRoot", "<r><a>1</a></r>x"},
      {"BareAmpersand", "<r><a>1 & 2</a></r>"},
      {"UndefinedEntity", "<html><body><p>Server&nbsp;error</p></body></html>"},
      {"UndefinedEntityBesideAnExternalDtd",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
       "<html><body><p>Server&nbsp;error</p></body></html>"},
      {"ReferenceWithoutSemicolon", "<r><a>&amp</a></r>"},
      {"DuplicateAttribute", "<r a=\"1\" a=\"2\"><a>1</a></r>"},
      {"UnquotedAttribute", "<r a=1><a>1</a></r>"},
      {"AttributeWithoutValue", "<r a><a>1</a></r>"},
      {"LessThanInAttribute", "<r a=\"<\"><a>1</a></r>"},
      {"ControlCharacter", "<r><a>1\x01</a></r>"},
      {"ControlCharacterInAttribute", "<r a=\"\x1f\"><a>1</a></r>"},
      {"NulByte", "<r><a>1\0</a></r>"s},
      {"NameStartsWithDigit", "<r><1a>1</1a></r>"},
      {"NameStartsWithHyphen", "<r><-a>1</-a></r>"},
      {"MismatchedEndTag", "<r><a>1</b></r>"},
      {"EndTagOfTheWrongCase", "<r><a>1</A></r>"},
      {"ReferenceToCharacterZero", "<r><a>&#0;</a></r>"},
      {"ReferenceToAControl", "<r><a>&#1;</a></r>"},
      {"ReferenceToASurrogate", "<r><a>&#xD800;</a></r>"},
      {"ReferenceBeyondUnicode", "<r><a>&#x110000;</a></r>"},
      {"ReferenceWithBadDigits", "<r><a>&#12a;</a></r>"},
      {"ReferenceToFFFE", "<r><a>&#xFFFE;</a></r>"},
      {"CommentWithDoubleHyphen", "<r><!-- a -- b --><a>1</a></r>"},
      {"CommentEndingInThreeHyphens", "<r><!-- a ---><a>1</a></r>"},
      {"CdataEndInText", "<r><a>1]]>2</a></r>"},
      {"DeclarationAfterTheRoot", "<r><a>1</a></r><?xml version=\"1.0\"?>"},
      {"DeclarationAfterWhitespace", " <?xml version=\"1.0\"?><r><a>1</a></r>"},
      {"DeclarationInsideTheRoot", "<r><?xml version=\"1.0\"?><a>1</a></r>"},
      {"TruncatedInsideAnElement", "<r><a>1</a>"},
      {"TruncatedInsideATag", "<r><a>1</a></r"},
      {"TruncatedInsideAComment", "<r><a>1</a></r><!-- c"},
      {"InvalidUtf8Sequence", "<r><a>\xc3\x28</a></r>"},
      {"OverlongUtf8", "<r><a>\xc0\xaf</a></r>"},
      {"Utf8EncodedSurrogate", "<r><a>\xed\xa0\x80</a></r>"},
      {"LoneContinuationByte", "<r><a>\x80</a></r>"},
      {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><r><a>1</a></r>"},
      {"UndefinedWindows1252Byte", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><a>\x81</a></r>"},
      {"ExternalEntity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"/etc/hostname\">]><r><a>&x;</a></r>"},
      {"ExternalParameterEntity",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"/etc/hostname\"> %p; <!ENTITY d \"1\">]><r><a>&d;</a></r>"},
      // Nothing after the reference depends on it: the document is still
      // refused, since what the entity would declare is unknown.
      {"ExternalParameterEntityUnused",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"/etc/hostname\"> %p;]><r><a>1</a></r>"},
      {"ExternalParameterEntityBesideAnExternalDtd",
       "<!DOCTYPE r SYSTEM \"/nonexistent/r.dtd\" [<!ENTITY % p SYSTEM \"/nonexistent/r.dtd\"> %p;]>"
       "<r><a>1</a></r>"},
      {"Utf16LittleEndianWithoutByteOrderMark", Utf16WithoutMark("<r><a>1</a></r>", false)},
      {"Utf16BigEndianWithoutByteOrderMark",
       Utf16WithoutMark("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a>1</a></r>", true)},
  };
  return all;
}
