#include "import/drawio/drawio_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/work_in_order.h"
#include "import/drawing/drawing_part.h"
#include "import/drawing/xml_memory.h"
#include "import/drawio/drawio_codec.h"
#include "import/drawio/drawio_page.h"
#include "import/drawio/drawio_style.h"
#include "import/file_input.h"

namespace crg::import {
namespace {

using drawio::IsBlank;
using drawio::Trimmed;

// Entities decoded, line ends normalized; attribute values keep their line
// ends, so that a label's lines stay apart.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;

constexpr std::string_view kPageEnd = "</diagram>";
constexpr std::string_view kRootEnd = "</mxfile>";

class DrawingReader {
 public:
  // What one thread needs to make pages: the room of a compressed page's
  // packed bytes and of its text, each kept from page to page (a drawing's
  // pages do not each fault in fresh memory), the codec's room, and a page
  // reader.
  struct PageMaker {
    PageMaker(const std::string& path, const ReadOptions& options) : pages(path, options) {}
    RawInflater inflater;
    std::string packed;
    std::string text;
    drawio::PageReader pages;
  };

  // The calling thread's maker, and those that worker threads take in turn.
  struct PageMakers {
    PageMakers(const std::string& path, const ReadOptions& options)
        : own(path, options), path_(path), options_(options) {}

    // A maker no other thread holds, given back as the holder goes.
    std::shared_ptr<PageMaker> Take() {
      std::unique_ptr<PageMaker> maker;
      {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
          maker = std::move(idle_.back());
          idle_.pop_back();
        }
      }
      if (!maker) maker = std::make_unique<PageMaker>(path_, options_);
      return std::shared_ptr<PageMaker>(maker.release(), [this](PageMaker* given) {
        std::lock_guard lock(mutex_);
        idle_.emplace_back(given);
      });
    }

    PageMaker own;

   private:
    const std::string& path_;
    const ReadOptions& options_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<PageMaker>> idle_;
  };

  // One compressed text unpacked, told in page order: where the fast decoder
  // unpacked it (then checked again, should the drawing fail), and its bytes
  // where every step took it (counted against the limit of all pages).
  struct Unpacking {
    std::string_view text;
    std::string subject;
    bool fast = false;
    bool whole = false;
    std::size_t bytes = 0;
  };

  // A page made on any thread: its part, what unpacking its text came to,
  // and the fault that stopped it (told once the unpackings are counted).
  struct MadePage {
    DrawingPart part;
    // How far the drawing is read with this page (see ReadSoFar).
    ReadSoFar read;
    std::vector<Unpacking> unpackings;
    std::exception_ptr fault;
    // This thread's XML memory with a compressed page's tree parsed.
    std::optional<std::ptrdiff_t> xmlOfThread;
    // A compressed page that unpacks to more than a worker thread unpacks
    // (kMostOnWorker), left unmade: its id, name and text, for the calling
    // thread to make at its turn. The text lies in the document, or, where
    // that goes first (pages read apart), in `owned`, kept for the read
    // (the unpackings counted point into it).
    struct Left {
      std::string id;
      std::string name;
      std::string_view text;
      std::shared_ptr<const std::string> owned;
    };
    std::optional<Left> left;
  };

  // The most bytes that a worker thread unpacks a page to: a larger page is
  // made on the calling thread at its turn, one at a time, so that the pages
  // under way on workers hold little memory together and no page past the
  // limit of all pages is unpacked.
  static constexpr std::size_t kMostOnWorker = std::size_t{16} << 20;

  // A page that a worker left (see MadePage::left) made on this thread.
  void MakeLeft(MadePage& page) {
    if (!page.left) return;
    const MadePage::Left left = std::move(*page.left);
    if (left.owned) leftTexts_.push_back(left.owned);
    const ReadSoFar read = page.read;
    page = MadePage();
    page.read = read;
    try {
      MakePacked(makers_.own, left.id, left.name, left.text, page, false);
    } catch (...) {
      page.fault = std::current_exception();
    }
  }

  DrawingReader(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options)
      : file_(file), path_(file.path()), maxBytes_(maxBytes), options_(options) {}

  Drawing Read() {
    if (ReadPagesApart()) {
      try {
        return Finished();
      } catch (const Error&) {
        // After a compressed page, told by the whole text's reading, which
        // keeps the pages' texts for the check below.
        if (fastlyUnpacked_.empty()) throw;
        Restart();
      }
    }
    try {
      ReadWhole();
      return Finished();
    } catch (const Error&) {
      // The drawing fails anyway; a page whose deflate stream the careful
      // decoder refuses, where the fast one took it, is where it fails first.
      for (const PackedText& packed : fastlyUnpacked_) {
        Decoded([&] { CheckRawDeflate(DecodeBase64(packed.text), maxBytes_); }, packed.subject);
      }
      throw;
    }
  }

  void ReadWhole() {
    bytes_ = file_.ReadAll(kMaxDrawingBytes);
    if (bytes_.starts_with(kPngSignature)) {
      const auto drawing = [&] {
        return Decoded([&] { return DrawingOfPng(bytes_, maxBytes_); }, "the PNG image");
      };
      embedded_ = drawing();
      pugi::xml_document document;
      Parse(document, embedded_, drawing, "the drawing in the PNG image");
      ReadRoot(document.document_element(), false);
    } else {
      // UTF-16 is read into UTF-8 here, where a lone surrogate is an error
      // and a place in the text is a place in the file's characters.
      const auto text = [&] {
        std::string again = file_.ReadAgain(kMaxDrawingBytes);
        return StartsLikeUtf16(again) ? Utf8FromUtf16(again, path_) : again;
      };
      if (StartsLikeUtf16(bytes_)) bytes_ = Utf8FromUtf16(bytes_, path_);
      pugi::xml_document document;
      Parse(document, bytes_, text, "");
      ReadRoot(document.document_element(), true);
    }
  }

  Drawing Finished() {
    if (drawing_.pages.empty()) {
      throw Error("Project " + Quoted(path_) +
                  ": the drawing has no pages (no \"diagram\" in its " + "\"mxfile\")");
    }
    drawing_.topLevelPages = options_.topLevelPages.empty()
                                 ? PagesNoLinkReaches(drawing_)
                                 : NamedPages(drawing_, options_.topLevelPages, path_);
    return std::move(drawing_);
  }

  // The pages of a plain drawing ("<mxfile><diagram>...</diagram>...
  // </mxfile>", nothing else between the pages, no comment, section or
  // instruction after the root's start) in a file that can be read again,
  // read as the file is, each page parsed on its own (on several threads, a
  // run of pages at a time, and put into the drawing in page order): the
  // texts and trees of a few runs of pages are held at a time, rather than
  // those of the whole file. A page's text, from its start
  // tag to the end tag after it, parses on its own into what the whole text
  // gives in its place. False, with the drawing and the file as they were,
  // where the file is laid out otherwise or anything fails (a message, a
  // limit): the whole text is then read as one document, whose parse and
  // reading decide, exactly as ever.
  bool ReadPagesApart() {
    if (!file_.Seekable()) return false;
    const std::string_view head = file_.Head(kPngSignature.size());
    if (head.starts_with(kPngSignature) || StartsLikeUtf16(head)) return false;
    const bool apart = ReadPagesApartFromHead();
    if (!apart) Restart();
    return apart;
  }

  // The drawing and the file as they were before pages were read apart.
  void Restart() {
    drawing_ = Drawing();
    unpacked_ = 0;
    fastlyUnpacked_.clear();
    leftTexts_.clear();
    if (!file_.Rewind()) {
      throw Error("Cannot read project " + Quoted(path_) + ": it cannot be read again");
    }
  }

  // The texts of a plain drawing's pages, found as the file is read: each
  // page from its start tag to the end tag after it, with nothing but blanks
  // between the pages and after the root's end tag.
  class PageTexts {
   public:
    explicit PageTexts(ProjectFile& file) : file_(file) {}

    // Reads up to the root's start (in the first block); false where the file
    // starts otherwise.
    bool Open() {
      while (text_.size() < kBlock && More()) {
      }
      const std::optional<std::size_t> first = RootOpened(text_);
      if (!first || OverTheLimit()) return false;
      at_ = *first;
      searched_ = at_;
      return true;
    }

    // The next run of pages, their texts together kWork bytes or more where
    // the drawing holds as many; none at the end, where `laidOut` then says
    // whether the file was laid out so to the end (else the whole document
    // decides).
    std::vector<std::string> NextRun(std::size_t work, std::size_t packedFactor) {
      std::vector<std::string> run;
      std::size_t bytes = 0;
      while (bytes < work && !done_) {
        std::optional<std::string> page = Next();
        if (!page) break;
        // A compressed page's text (no element after the start tag) is
        // counted as unpacked.
        const std::size_t open = page->find('>');
        const std::size_t next = page->find_first_not_of(" \t\r\n", open + 1);
        const bool packed = next != std::string::npos && (*page)[next] != '<';
        bytes += page->size() * (packed ? packedFactor : 1);
        run.push_back(std::move(*page));
      }
      return run;
    }

    bool laidOut() const { return laidOut_; }
    // Where in the file the next page starts.
    std::uint64_t Offset() const { return dropped_ + at_; }

   private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    bool OverTheLimit() const { return dropped_ + text_.size() > kMaxDrawingBytes; }

    // More of the file, once what is read and done with (before at_) is let
    // go; false at the end of the file.
    bool More() {
      if (ended_) return false;
      if (at_ > text_.size() / 2) {
        text_.erase(0, at_);
        dropped_ += at_;
        searched_ -= std::min(searched_, at_);
        at_ = 0;
      }
      const std::size_t had = text_.size();
      text_.resize(had + kBlock);
      const std::size_t got = file_.Read(text_.data() + had, kBlock);
      text_.resize(had + got);
      ended_ = got == 0;
      return !ended_ && !OverTheLimit();
    }

    // The next page's text; nothing at the end, or where the file is laid
    // out otherwise (laidOut_ false).
    std::optional<std::string> Next() {
      for (;;) {
        bool markup = false;
        const std::size_t close = PageEndIn(text_, searched_, markup);
        if (markup) return Stop(false);
        if (close != std::string::npos) {
          const std::size_t end = close + kPageEnd.size();
          std::string page = text_.substr(at_, end - at_);
          at_ = end;
          if (!AfterPage()) done_ = true;
          searched_ = at_;
          return page;
        }
        // On from where an end tag may start that the next block ends.
        searched_ = std::max(at_, text_.size() - std::min(text_.size(), kPageEnd.size()));
        if (!More()) return Stop(false);
      }
    }

    // Past the blanks after a page: true where the next page starts there;
    // false at the root's end tag (with blanks only after it, laidOut_) or
    // anything else.
    bool AfterPage() {
      for (;;) {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
        if (text_.size() - at_ >= kRootEnd.size() || !More()) break;
      }
      if (StartsPage(std::string_view(text_).substr(at_))) return true;
      if (!std::string_view(text_).substr(at_).starts_with(kRootEnd)) {
        laidOut_ = false;
        return false;
      }
      at_ += kRootEnd.size();
      for (;;) {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
        if (at_ < text_.size() || !More()) break;
      }
      laidOut_ = at_ == text_.size() && ended_ && !OverTheLimit();
      return false;
    }

    std::optional<std::string> Stop(bool laidOut) {
      laidOut_ = laidOut;
      done_ = true;
      return std::nullopt;
    }

    ProjectFile& file_;
    std::string text_;  // the file from dropped_ on
    std::size_t dropped_ = 0;
    bool ended_ = false;
    std::size_t at_ = 0;        // where the next page starts
    std::size_t searched_ = 0;  // where to look on for its end
    bool done_ = false;
    bool laidOut_ = false;
  };

  // Pages go to a thread a run at a time (a thread's hand-over costs more
  // than an empty page): a run is of pages whose text, a compressed page's
  // counted kPackedWork times (as unpacked, about), comes to kWork bytes, or
  // ends at the last page.
  static constexpr std::size_t kWork = std::size_t{1} << 20;
  static constexpr std::size_t kPackedWork = 16;

  // Why pages read apart stop before the end: the whole document decides.
  struct NotApart {};
  // The end of the pages read apart.
  struct NoMorePages {};

  // Pages made apart: each page's tree memory and its pages.
  struct MadeText {
    std::size_t treeMemory = 0;
    // The most XML memory that a page's tree took with a compressed page's
    // beside it, where the run has a compressed page.
    std::optional<std::ptrdiff_t> peak;
    std::vector<MadePage> pages;
    std::exception_ptr fault;  // reading the file
    bool apart = true;
  };

  bool ReadPagesApartFromHead() {
    PageTexts texts(file_);
    if (!texts.Open()) return false;
    const std::size_t baseMemory = XmlMemoryInUse();
    std::size_t treeMemory = 0;  // of every page parsed so far, added up
    std::size_t pages = 0;
    peakXmlMemory_ = 0;
    bool apart = true;
    // The runs of pages in file order, found on the calling thread (the
    // file's reading tells its progress, whose listener is that thread's)
    // ahead of the one it takes, and kept for the thread that makes them:
    // the next run always (a worker may wait for it), more while the texts
    // of the runs not yet taken come to less than kHeldText bytes, and at
    // most `ahead` runs beyond the next.
    struct Run {
      std::size_t firstNumber = 0;  // the number of its first page
      std::uint64_t startsAt = 0;   // in the file, the byte its first page starts at
      std::vector<std::string> texts;
    };
    WorkInOrderOptions work;
    work.threads = options_.threads;
    const bool threaded = work.threads > 1;
    const std::size_t kHeldText = work.ahead * kWork;
    const std::uint64_t fileBytes = file_.Size();
    std::deque<std::size_t> heldBytes;  // of each run found, not yet taken, in order
    std::size_t held = 0;               // all of them
    std::mutex textsMutex;
    std::condition_variable runFound;
    std::size_t runsFound = 0;
    std::size_t pagesFound = 0;
    std::deque<std::optional<Run>> waiting;  // the runs from runsFound - waiting.size() on
    bool noMore = false;                     // the last run is found
    bool abandoned = false;                  // no run more will be found
    const auto abandon = [&] {
      {
        std::lock_guard lock(textsMutex);
        abandoned = true;
      }
      runFound.notify_all();
    };
    const auto findUpTo = [&](std::size_t r) {
      for (;;) {
        {
          std::lock_guard lock(textsMutex);
          if (runsFound > r || noMore) return;
        }
        Run run{pagesFound + 1, texts.Offset(), {}};
        run.texts = texts.NextRun(kWork, kPackedWork);
        pagesFound += run.texts.size();
        std::size_t bytes = 0;
        for (const std::string& text : run.texts) bytes += text.size();
        if (!run.texts.empty()) {
          heldBytes.push_back(bytes);
          held += bytes;
        }
        {
          std::lock_guard lock(textsMutex);
          if (run.texts.empty()) {
            noMore = true;
          } else {
            waiting.emplace_back(std::move(run));
            ++runsFound;
          }
        }
        runFound.notify_all();
      }
    };
    // After run `r` is taken (or before the first, r = npos): run r + 1 and
    // what the budget allows.
    const auto findAfter = [&](std::size_t r) {
      const std::size_t next = r + 1;
      findUpTo(next);
      while (held < kHeldText && !noMore && runsFound <= next + work.ahead) findUpTo(runsFound);
    };
    const auto runOf = [&](std::size_t r) -> std::optional<Run> {
      std::unique_lock lock(textsMutex);
      runFound.wait(lock, [&] { return runsFound > r || noMore || abandoned; });
      if (runsFound <= r) return std::nullopt;
      std::optional<Run>& slot = waiting[r - (runsFound - waiting.size())];
      std::optional<Run> run = std::move(slot);
      slot.reset();
      while (!waiting.empty() && !waiting.front()) waiting.pop_front();
      return run;
    };
    try {
      if (threaded) findAfter(std::numeric_limits<std::size_t>::max());
      WorkInOrder(
          std::numeric_limits<std::size_t>::max(), work,
          [&](std::size_t r) {
            MadeText made;
            std::optional<Run> run;
            try {
              if (!threaded) findUpTo(r);  // on the calling thread
              run = runOf(r);
            } catch (...) {
              made.fault = std::current_exception();
              return made;
            }
            if (!run) throw NoMorePages{};
            try {
              const std::shared_ptr<PageMaker> maker = makers_.Take();
              std::uint64_t at = run->startsAt;
              for (std::size_t t = 0; t < run->texts.size(); ++t) {
                at += run->texts[t].size();
                const bool more =
                    MakeText(*maker, run->texts[t], run->firstNumber + t, threaded, made);
                if (made.pages.size() == t + 1) made.pages.back().read = {at, fileBytes};
                if (!more) break;
              }
            } catch (...) {  // the whole document's reading tells what fails
              made.apart = false;
            }
            return made;
          },
          [&](std::size_t r, MadeText made) {
            try {
              if (made.fault) std::rethrow_exception(made.fault);
              for (MadePage& page : made.pages) {
                if (page.fault) throw NotApart{};
              }
              if (!made.apart) throw NotApart{};
              pages += made.pages.size();
              treeMemory += made.treeMemory;
              // Past the cap, the whole document decides, at once.
              if (treeMemory > kXmlMemoryCap) throw NotApart{};
              if (made.peak) {
                peakXmlMemory_ =
                    std::max(peakXmlMemory_, baseMemory + static_cast<std::size_t>(*made.peak));
              }
              for (MadePage& page : made.pages) {
                if (page.left) {
                  const std::ptrdiff_t before = XmlMemoryOfThisThread();
                  MakeLeft(page);
                  if (page.fault) throw NotApart{};
                  if (page.xmlOfThread) {
                    peakXmlMemory_ = std::max(
                        peakXmlMemory_,
                        baseMemory + static_cast<std::size_t>(
                                         std::max<std::ptrdiff_t>(*page.xmlOfThread - before, 0)));
                  }
                }
                // Past the limit of all pages, the whole document decides
                // too: a page after it may not be well-formed.
                try {
                  Count(page.unpackings);
                } catch (const Error&) {
                  throw NotApart{};
                }
                AppendPart(drawing_, std::move(page.part), path_, page.read);
                file_.ReportProgress();  // a stop is seen between pages
              }
              held -= heldBytes.front();
              heldBytes.pop_front();
              if (threaded) findAfter(r);
            } catch (...) {
              abandon();  // the threads that wait for a run stop
              throw;
            }
          });
    } catch (const NoMorePages&) {
      apart = texts.laidOut();
    } catch (const NotApart&) {
      apart = false;
    }
    // Held at once, the pages' trees take about what they took one by one (a
    // tree packs its nodes in blocks; a small page's nodes may fit inside
    // its document): where that might pass the cap with the largest page
    // unpacked beside it, the whole document decides.
    const std::size_t wholeTree = treeMemory + treeMemory / 20 + pages * 1024 + (1u << 20);
    return apart && wholeTree + peakXmlMemory_ <= kXmlMemoryCap;
  }

  // One page's text parsed and its page made into `made`; false where the
  // pages are read whole instead.
  bool MakeText(PageMaker& maker, std::string& text, std::size_t number, bool onWorker,
                MadeText& made) const {
    const std::ptrdiff_t before = XmlMemoryOfThisThread();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (!parsed) {
      IsOverXmlMemoryCap(parsed);  // a refusal for the cap is the whole parse's to tell
      made.apart = false;
      return false;
    }
    const std::ptrdiff_t tree = XmlMemoryOfThisThread() - before;
    made.treeMemory += static_cast<std::size_t>(std::max<std::ptrdiff_t>(tree, 0));
    // One page to a text: a text of several (after an empty page's
    // "<diagram/>") is numbered by the pages before it, which the whole
    // document counts.
    pugi::xml_node diagram;
    std::size_t diagrams = 0;
    for (pugi::xml_node node : document.children("diagram")) {
      diagram = node;
      ++diagrams;
    }
    if (diagrams != 1) {
      made.apart = false;
      return false;
    }
    MadePage& page = made.pages.emplace_back();
    MakeDiagram(maker, diagram, number, onWorker, page);
    if (page.left) {  // its text goes with the document
      page.left->owned = std::make_shared<const std::string>(page.left->text);
      page.left->text = *page.left->owned;
    }
    if (page.xmlOfThread) {
      made.peak = std::max(made.peak.value_or(0), *page.xmlOfThread - before);
    }
    return !page.fault;
  }

  // Where the first page starts, after the root's start tag ("<mxfile ...>"),
  // optionally after a UTF-8 byte-order mark, blanks and an XML declaration
  // that names no other encoding. Nothing where the text starts otherwise,
  // or the root's start does not parse as one "mxfile" element.
  static std::optional<std::size_t> RootOpened(const std::string& text) {
    std::string_view head = text;
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
    if (head.starts_with("<?xml")) {
      const std::size_t end = head.find("?>");
      if (end == std::string_view::npos) return std::nullopt;
      const std::string declaration = LowerLetters(head.substr(0, end));
      const std::size_t encoding = declaration.find("encoding");
      if (encoding != std::string::npos &&
          declaration.find("utf-8", encoding) == std::string::npos) {
        return std::nullopt;
      }
      head.remove_prefix(end + 2);
      while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
    }
    if (!head.starts_with("<mxfile")) return std::nullopt;
    std::size_t first = head.find("<diagram");
    while (first != std::string_view::npos && !StartsPage(head.substr(first))) {
      first = head.find("<diagram", first + 1);
    }
    if (first == std::string_view::npos || HoldsMarkup(head.substr(0, first))) return std::nullopt;
    std::string root(text.substr(0, text.size() - head.size() + first));
    root += kRootEnd;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(root.data(), root.size(), kParseOptions);
    if (!parsed) {
      IsOverXmlMemoryCap(parsed);  // a refusal for the cap is the whole parse's to tell
      return std::nullopt;
    }
    std::size_t elements = 0;
    for (pugi::xml_node node : document.children()) elements += node.type() == pugi::node_element;
    if (elements != 1 || std::string_view(document.document_element().name()) != "mxfile") {
      return std::nullopt;
    }
    return text.size() - head.size() + first;
  }

  static bool StartsPage(std::string_view text) {
    return text.starts_with("<diagram") && text.size() > 8 &&
           (IsBlank(text[8]) || text[8] == '>' || text[8] == '/');
  }

  // Where the first page end tag at or after `from` starts (npos where the
  // text holds none yet); `markup` tells whether a comment, a CDATA section,
  // a document type or a processing instruction came first.
  static std::size_t PageEndIn(std::string_view text, std::size_t from, bool& markup) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
      if (at + 1 == text.size()) break;  // told by the text read next
      const char next = text[at + 1];
      if (next == '!' || next == '?') {
        markup = true;
        return std::string_view::npos;
      }
      if (next == '/' && text.substr(at).starts_with(kPageEnd)) return at;
    }
    return std::string_view::npos;
  }

  // Whether the text holds a comment, a CDATA section, a document type or a
  // processing instruction ("<!", "<?").
  static bool HoldsMarkup(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
      if (at + 1 < text.size() && (text[at + 1] == '!' || text[at + 1] == '?')) return true;
    }
    return false;
  }

  // `text` parsed in place into `document`. `original` gives the text again
  // for the place of a syntax error, since parsing in place rewrites it.
  void Parse(pugi::xml_document& document, std::string& text,
             const std::function<std::string()>& original, const std::string& what) const {
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (result) return;
    if (result.status == pugi::status_out_of_memory) outOfMemory_ = true;
    if (IsOverXmlMemoryCap(result)) {
      throw Error("Project " + Quoted(path_) + ": " + (what.empty() ? "the drawing" : what) + " " +
                  XmlMemoryCapProblem());
    }
    std::string where;
    if (result.offset >= 0) {
      const TextPlace place = PlaceInText(original(), static_cast<std::size_t>(result.offset));
      where = " at line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
    }
    throw Error("Project " + Quoted(path_) + (what.empty() ? " is" : ": " + what + " is") +
                " not well-formed XML" + where + ": " + result.description());
  }

  // The result of a decoding step, its DecodeError told as an Error about
  // `subject` ("page \"P\": the compressed page").
  template <typename Step>
  std::invoke_result_t<const Step&> Decoded(const Step& step, const std::string& subject) const {
    try {
      return step();
    } catch (const DecodeError& error) {
      throw Error("Project " + Quoted(path_) + ": " + subject + " " + error.what());
    }
  }

  void ReadRoot(pugi::xml_node root, bool svgAllowed) {
    const std::string_view name = root.name();
    if (name == "mxfile") {
      std::vector<pugi::xml_node> diagrams;
      for (pugi::xml_node diagram : root.children("diagram")) diagrams.push_back(diagram);
      ReadDiagrams(diagrams, 0);
      return;
    }
    if (name == "mxGraphModel") {
      AppendPart(drawing_, makers_.own.pages.Read(root, "", "Page-1"), path_);
      return;
    }
    if (name == "svg" && svgAllowed) {
      // The drawing as XML, or packed as a compressed page is.
      const std::string what = "the drawing in the SVG image";
      const std::string_view content = Trimmed(root.attribute("content").value());
      if (content.empty()) {
        throw Error("Project " + Quoted(path_) +
                    ": the SVG image holds no drawing (its root has no \"content\" attribute)");
      }
      if (content.starts_with('<') && content.size() > maxBytes_) {
        throw Error("Project " + Quoted(path_) + ": " + what + " is larger than " +
                    std::to_string(maxBytes_) + " bytes");
      }
      const auto drawing = [&] {
        if (content.starts_with('<')) return std::string(content);
        std::string unpacked;
        std::vector<Unpacking> unpackings;
        UnpackInto(makers_.own, content, what, unpacked, unpackings, false);
        Count(unpackings);
        return unpacked;
      };
      embedded_ = drawing();
      pugi::xml_document document;
      Parse(document, embedded_, drawing, what);
      ReadRoot(document.document_element(), false);
      return;
    }
    throw Error("Project " + Quoted(path_) +
                " is not a diagrams.net drawing: its root element is <" + std::string(name) + ">");
  }

  // The unpackings counted in order, as the pages would have been unpacked
  // one after the other: all pages together unpack to kMaxDrawingBytes at
  // the most, as one file could hold them.
  void Count(const std::vector<Unpacking>& unpackings) {
    for (const Unpacking& unpacking : unpackings) {
      if (unpacking.fast) fastlyUnpacked_.push_back({unpacking.text, unpacking.subject});
      if (!unpacking.whole) continue;
      if (unpacking.bytes > kMaxDrawingBytes - unpacked_) {
        throw Error("Project " + Quoted(path_) + ": " + unpacking.subject +
                    " brings the unpacked pages over the limit of " +
                    std::to_string(kMaxDrawingBytes >> 20) + " MiB for one drawing");
      }
      unpacked_ += unpacking.bytes;
    }
  }

  // A compressed page's text unpacked into `unpacked`: base64, raw deflate,
  // %-escapes; what it came to added to `unpackings`, for Count, even where a
  // step fails. With `onWorker`, false (nothing unpacked, nothing added)
  // where the fast decoder does not take the stream within kMostOnWorker
  // bytes: the calling thread unpacks it, or tells what is wrong with it.
  bool UnpackInto(PageMaker& maker, std::string_view text, const std::string& subject,
                  std::string& unpacked, std::vector<Unpacking>& unpackings,
                  bool onWorker) const {
    Unpacking& unpacking = unpackings.emplace_back();
    unpacking.text = text;
    unpacking.subject = subject;
    bool taken = true;
    Decoded(
        [&] {
          DecodeBase64Into(text, maker.packed);
          const auto use = [&](std::string_view inflated) {
            unpacking.fast = true;
            DecodePercentEscapesInto(inflated, unpacked);
          };
          if (onWorker) {
            taken = maker.inflater.UnpackFast(maker.packed, std::min(maxBytes_, kMostOnWorker), use);
          } else {
            maker.inflater.Unpack(maker.packed, maxBytes_, use);
          }
        },
        subject);
    if (!taken) {
      unpackings.pop_back();
      return false;
    }
    unpacking.whole = true;
    unpacking.bytes = unpacked.size();
    return true;
  }

  // The pages of `diagrams`, numbered on from `numbered`, made on worker
  // threads and appended in page order: the drawing, and the first fault in
  // page order, are those of reading them one after the other.
  void ReadDiagrams(const std::vector<pugi::xml_node>& diagrams, std::size_t numbered) {
    WorkInOrderOptions work;
    work.threads = options_.threads;
    if (work.threads <= 1) return MakeDiagrams(diagrams, numbered, work);
    const std::size_t pages = drawing_.pages.size();
    const std::size_t shapes = drawing_.shapes.size();
    const std::size_t notes = drawing_.notes.size();
    const std::size_t unpacked = unpacked_;
    const std::size_t fastly = fastlyUnpacked_.size();
    outOfMemory_ = false;
    try {
      MakeDiagrams(diagrams, numbered, work);
    } catch (...) {
      bool memory = outOfMemory_;
      try {
        throw;
      } catch (const std::bad_alloc&) {
        memory = true;
      } catch (...) {
      }
      if (!memory) throw;
      // Pages parsed side by side can pass the cap of the XML memory, or
      // the system's, where one after the other they would not: read one
      // after the other, as the message is then.
      drawing_.pages.erase(drawing_.pages.begin() + static_cast<std::ptrdiff_t>(pages),
                           drawing_.pages.end());
      drawing_.shapes.erase(drawing_.shapes.begin() + static_cast<std::ptrdiff_t>(shapes),
                            drawing_.shapes.end());
      drawing_.notes.erase(drawing_.notes.begin() + static_cast<std::ptrdiff_t>(notes),
                           drawing_.notes.end());
      unpacked_ = unpacked;
      fastlyUnpacked_.resize(fastly);
      work.threads = 0;
      MakeDiagrams(diagrams, numbered, work);
    }
  }

  void MakeDiagrams(const std::vector<pugi::xml_node>& diagrams, std::size_t numbered,
                    const WorkInOrderOptions& work) {
    // Small pages go to a thread a few at a time (see kWork).
    constexpr auto kWorkBytes = static_cast<std::ptrdiff_t>(kWork);
    constexpr auto kPackedFactor = static_cast<std::ptrdiff_t>(kPackedWork);
    std::vector<std::size_t> starts;  // runs [starts[r], starts[r + 1])
    std::ptrdiff_t run = kWork;
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
      if (run >= kWorkBytes || work.threads <= 1) {
        starts.push_back(i);
        run = 0;
      }
      const std::ptrdiff_t at = diagrams[i].offset_debug();
      const std::ptrdiff_t next = i + 1 < diagrams.size() ? diagrams[i + 1].offset_debug() : -1;
      // Where the parser cannot say (-1), the page counts as a full run.
      run += at < 0 || next < at
                 ? kWorkBytes
                 : (next - at) * (diagrams[i].child("mxGraphModel") ? 1 : kPackedFactor);
    }
    starts.push_back(diagrams.size());
    WorkInOrder(
        starts.size() - 1, work,
        [&](std::size_t r) {
          std::vector<MadePage> made;
          made.reserve(starts[r + 1] - starts[r]);
          const auto makeAll = [&](PageMaker& maker) {
            for (std::size_t i = starts[r]; i < starts[r + 1]; ++i) {
              MakeDiagram(maker, diagrams[i], numbered + i + 1, work.threads > 1,
                          made.emplace_back());
              if (made.back().fault) break;  // nothing after it is taken
            }
          };
          if (work.threads <= 1) {
            makeAll(makers_.own);
          } else {
            makeAll(*makers_.Take());
          }
          return made;
        },
        [&](std::size_t r, std::vector<MadePage> made) {
          for (std::size_t i = 0; i < made.size(); ++i) {
            MadePage& page = made[i];
            MakeLeft(page);
            Count(page.unpackings);
            if (page.fault) std::rethrow_exception(page.fault);
            const ReadSoFar read{starts[r] + i + 1, diagrams.size()};
            AppendPart(drawing_, std::move(page.part), path_, read);
            file_.ReportProgress();  // a stop is seen between pages
          }
        });
  }

  // With `onWorker`, a page that unpacks to more than kMostOnWorker is left
  // (see MadePage::left).
  void MakeDiagram(PageMaker& maker, pugi::xml_node diagram, std::size_t number, bool onWorker,
                   MadePage& made) const {
    try {
      const std::string id = diagram.attribute("id").value();
      std::string name = diagram.attribute("name").value();
      if (name.empty()) name = "Page-" + std::to_string(number);
      if (const pugi::xml_node model = diagram.child("mxGraphModel")) {
        made.part = maker.pages.Read(model, id, name);
        return;
      }
      // Decided for each page by what it holds: the file's "compressed"
      // attribute can be wrong.
      const std::string_view text = Trimmed(diagram.child_value());
      if (text.empty()) {
        made.part = maker.pages.Read(pugi::xml_node(), id, name);
        return;
      }
      MakePacked(maker, id, name, text, made, onWorker);
      if (made.left) made.left->text = text;
    } catch (...) {
      made.fault = std::current_exception();
    }
  }

  // A compressed page made from its text; with `onWorker`, left (nothing
  // made but made.left) where it unpacks to more than kMostOnWorker.
  void MakePacked(PageMaker& maker, const std::string& id, const std::string& name,
                  std::string_view text, MadePage& made, bool onWorker) const {
    {
      const std::string what = "page " + Quoted(name);
      const std::string subject = what + ": the compressed page";
      const auto unpacked = [&] {
        std::string again;
        UnpackInto(maker, text, subject, again, made.unpackings, false);
        return again;
      };
      if (!UnpackInto(maker, text, subject, maker.text, made.unpackings, onWorker)) {
        made.left = MadePage::Left{id, name, {}, nullptr};
        return;
      }
      pugi::xml_document document;
      Parse(document, maker.text, unpacked, what + ": the unpacked page");
      made.xmlOfThread = XmlMemoryOfThisThread();
      const pugi::xml_node model = document.document_element();
      if (std::string_view(model.name()) != "mxGraphModel") {
        throw Error("Project " + Quoted(path_) + ": " + what +
                    ": the unpacked page is not an \"mxGraphModel\" (its root element is <" +
                    model.name() + ">)");
      }
      made.part = maker.pages.Read(model, id, name);
      // Only small room is kept: a large page's would outlast it.
      if (maker.text.capacity() > kMostRoomKept) std::string().swap(maker.text);
      if (maker.packed.capacity() > kMostRoomKept) std::string().swap(maker.packed);
    }
  }

  ProjectFile& file_;
  const std::string& path_;
  std::size_t maxBytes_;
  const ReadOptions& options_;
  std::size_t unpacked_ = 0;  // the bytes of every page unpacked so far
  // While pages are read apart: the most memory that parsed XML took.
  std::size_t peakXmlMemory_ = 0;
  // The file, and the drawing that a PNG or SVG image in it carries, read
  // whole: kept for the whole read, since the compressed pages' texts point
  // into them.
  std::string bytes_;
  std::string embedded_;
  // Each compressed text unpacked (see Inflate), with what it is called;
  // from pages read apart, whose texts are gone, only until the whole text
  // is read instead.
  struct PackedText {
    std::string_view text;
    std::string subject;
  };
  std::vector<PackedText> fastlyUnpacked_;
  std::vector<std::shared_ptr<const std::string>> leftTexts_;  // see MadePage::Left
  Drawing drawing_;
  PageMakers makers_{path_, options_};
  // Whether a parse ran out of memory (for the cap or the system's) since
  // the pages began.
  mutable std::atomic<bool> outOfMemory_{false};
};

}  // namespace

bool StartsLikeDrawio(std::string_view head) {
  if (head.starts_with(kPngSignature)) return true;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  // UTF-16 text is XML too where JSON is not.
  if (StartsLikeUtf16(head)) return true;
  while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
  return head.starts_with('<');
}

Drawing ReadDrawioDrawing(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options) {
  return DrawingReader(file, maxBytes, options).Read();
}

Drawing ReadDrawioDrawing(const std::string& path, std::size_t maxBytes,
                          const ReadOptions& options) {
  ProjectFile file(path);
  return ReadDrawioDrawing(file, maxBytes, options);
}

}  // namespace crg::import