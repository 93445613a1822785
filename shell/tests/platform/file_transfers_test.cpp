// Reads offered once and write handles, on the real file system.
#include "platform/linux/file_transfers.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using vyt::OpenedWrite;
using vyt::WriteOptions;
using vyt::linux_platform::PosixFileTransfers;

namespace {

// Supplies two folders with different mode rules, a clock that moves only when a test moves it,
// and helpers that look at files independently of the class under test. Each test builds its own
// PosixFileTransfers from settings().
class FileTransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyt-transfers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ + "/private");
    fs::create_directories(root_ + "/shared");
    // The same mask is handed over in settings(), so the expected modes agree with what the
    // process itself would give a new file.
    old_mask_ = umask(027);
  }
  void TearDown() override {
    umask(old_mask_);
    fs::remove_all(root_);
  }

  // The clocks are replaced, so lifetimes can be tested to the millisecond without sleeping, and a
  // name stamped with the time is known in advance. The monotonic one captures this fixture, which
  // must outlive the transfers object; tests keep that object as a local.
  PosixFileTransfers::Settings settings() {
    PosixFileTransfers::Settings s;
    s.private_folders = {root_ + "/private"};
    s.umask = 027;
    s.monotonic_ms = [this] { return now_.load(); };
    s.epoch_ms = [] { return std::int64_t{1700000000123}; };
    return s;
  }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  // Reads the bytes as they are. A file that cannot be opened yields an empty string, so a
  // comparison with non-empty text also shows that the file exists.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Folder iteration has no guaranteed order, so names are sorted before they are compared.
  // Private files would show up here as well, which is how tests prove that none are left.
  std::vector<std::string> entries(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(at(rel))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Data is sent by token, while closing goes by rid: an opened write carries both.
  static vyt::Status append(PosixFileTransfers& t, const OpenedWrite& w, const std::string& text) {
    return t.append(w.token, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  std::string root_;
  // Milliseconds as seen by the code under test. Tests add to it and then call expire() or use a
  // token to see the effect.
  std::atomic<std::int64_t> now_{1000};
  mode_t old_mask_ = 0;
};

TEST_F(FileTransfersTest, AReadIsHandedOutOnceAndExpiresAfterAMinute) {
  std::ofstream(at("shared/a.bin")) << "hello";
  PosixFileTransfers transfers(settings());
  const auto offer = transfers.offer_read(at("shared/a.bin"));
  ASSERT_TRUE(offer.ok()) << offer.error();
  EXPECT_EQ(offer.value().size, 5u);
  EXPECT_EQ(offer.value().token.size(), 64u);
  // Finding no character outside the lowercase hexadecimal digits, together with the length of 64,
  // fixes the token's form.
  EXPECT_EQ(offer.value().token.find_first_not_of("0123456789abcdef"), std::string::npos);

  auto taken = transfers.take_read(offer.value().token);
  ASSERT_TRUE(taken);
  char buf[8] = {};
  // The buffer holds 8 bytes and the file 5, so the returned count also shows that the descriptor
  // starts at the beginning.
  EXPECT_EQ(::read(taken->fd.get(), buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_FALSE(transfers.take_read(offer.value().token)) << "a second use";
  EXPECT_FALSE(transfers.take_read(std::string(64, '0'))) << "a token never offered";

  // Unused for 60 s: gone, whether asked for just then or swept.
  const auto late = transfers.offer_read(at("shared/a.bin"));
  const auto swept = transfers.offer_read(at("shared/a.bin"));
  const auto fresh = transfers.offer_read(at("shared/a.bin"));
  ASSERT_TRUE(late.ok() && swept.ok() && fresh.ok());
  EXPECT_NE(late.value().token, swept.value().token);
  // One millisecond short of the lifetime, a sweep must leave the offers alone. The next
  // millisecond brings their age to exactly the lifetime, which already counts as expired.
  now_ += PosixFileTransfers::kReadLifetimeMs - 1;
  transfers.expire();
  EXPECT_TRUE(transfers.take_read(fresh.value().token)) << "still within its minute";
  now_ += 1;
  // Asked for before any sweep has removed it, so take_read must check the age itself and not rely
  // on expire().
  EXPECT_FALSE(transfers.take_read(late.value().token));
  transfers.expire();
  EXPECT_FALSE(transfers.take_read(swept.value().token));
}

TEST_F(FileTransfersTest, APieceByPieceReadEndsWithTheFirstShortPiece) {
  PosixFileTransfers transfers(settings());
  using Piece = PosixFileTransfers::PieceAsked;
  // read_piece has two layers: an empty outer value means the token is no longer good, and an
  // inner error means the read failed. Folding both into marked text lets each check be a single
  // string comparison.
  const auto piece_text = [&](const std::string& token, Piece piece) -> std::string {
    auto got = transfers.read_piece(token, piece);
    if (!got) return "<gone>";
    if (!*got) return "<error " + got->error() + ">";
    return std::string(got->value().begin(), got->value().end());
  };

  // Pieces in any order and more than once while the address lasts; the short one uses it up.
  std::ofstream(at("shared/abc.txt")) << "abcdefghij";
  const auto offer = transfers.offer_read(at("shared/abc.txt"));
  ASSERT_TRUE(offer.ok());
  const std::string token = offer.value().token;
  EXPECT_EQ(piece_text(token, {4, 4}), "efgh");
  EXPECT_EQ(piece_text(token, {0, 4}), "abcd");
  EXPECT_EQ(piece_text(token, {0, 4}), "abcd");
  // Only 2 of the 4 bytes asked for remain in the 10-byte file. That short answer marks the end,
  // so the token stops working even for offsets read earlier.
  EXPECT_EQ(piece_text(token, {8, 4}), "ij");
  EXPECT_EQ(piece_text(token, {0, 4}), "<gone>");

  // A file that ends on a piece's end is done with the empty piece after it; one that grew since
  // the offer is read as it is now.
  std::ofstream(at("shared/even.txt")) << "abcd";
  const auto even = transfers.offer_read(at("shared/even.txt"));
  ASSERT_TRUE(even.ok());
  // A full piece does not end the transfer, even where it reaches the end of the file, because 4
  // bytes asked and 4 received do not show that nothing follows.
  EXPECT_EQ(piece_text(even.value().token, {0, 4}), "abcd");
  std::ofstream(at("shared/even.txt"), std::ios::app) << "ef";
  // The offer was made at 4 bytes, but the file has 6 by now. Offset 4 gives the 2 added bytes,
  // and being short, that piece finishes the read.
  EXPECT_EQ(piece_text(even.value().token, {4, 4}), "ef");
  EXPECT_EQ(piece_text(even.value().token, {6, 4}), "<gone>");
  const auto past = transfers.offer_read(at("shared/even.txt"));
  ASSERT_TRUE(past.ok());
  // An offset beyond the end is not an error: it gives an empty piece, which is shorter than asked
  // and so uses up the token.
  EXPECT_EQ(piece_text(past.value().token, {100, 4}), "");
  EXPECT_EQ(piece_text(past.value().token, {0, 4}), "<gone>");

  // Each piece restarts the minute; a whole read takes the address from a piece-by-piece one.
  const auto slow = transfers.offer_read(at("shared/abc.txt"));
  ASSERT_TRUE(slow.ok());
  now_ += PosixFileTransfers::kReadLifetimeMs - 1;
  EXPECT_EQ(piece_text(slow.value().token, {0, 2}), "ab");
  // By the second piece almost two lifetimes have passed since the offer. It works only because
  // the first piece restarted the count.
  now_ += PosixFileTransfers::kReadLifetimeMs - 1;
  transfers.expire();
  EXPECT_EQ(piece_text(slow.value().token, {2, 2}), "cd");
  auto whole = transfers.take_read(slow.value().token);
  ASSERT_TRUE(whole);
  char buf[16] = {};
  // The pieces covered bytes 0 to 3, yet the descriptor must deliver all 10 bytes. Reading pieces
  // may not move the position that the whole read starts from.
  EXPECT_EQ(::read(whole->fd.get(), buf, sizeof buf), 10) << "from the start, whatever the pieces read";
  EXPECT_EQ(piece_text(slow.value().token, {0, 2}), "<gone>");
  const auto idle = transfers.offer_read(at("shared/abc.txt"));
  ASSERT_TRUE(idle.ok());
  // With no piece read and no sweep made, read_piece must notice by itself that the lifetime is
  // over.
  now_ += PosixFileTransfers::kReadLifetimeMs;
  EXPECT_EQ(piece_text(idle.value().token, {0, 2}), "<gone>");
}

// Checks the query parser on its own. It needs no files, so it does not use the fixture.
TEST(PieceQuery, TakesOffsetAndLengthOnly) {
  const std::string max = std::to_string(PosixFileTransfers::kMaxPieceBytes);
  const std::string too_long = std::to_string(PosixFileTransfers::kMaxPieceBytes + 1);
  struct Case {
    std::string query;
    std::string expected;  // "offset/length" or the error
  };
  // Either order of the two keys is accepted, but a repeated or unknown key is refused, and the
  // error quotes the offending pair. Numbers are plain digits without sign or prefix. The longest
  // offset accepted here has 15 digits, and the 16-digit one is refused. A length of zero is
  // refused by range, which keeps an empty piece meaning the end of the file.
  const std::vector<Case> cases = {
      {"offset=0&length=8388608", "0/8388608"},
      {"length=5&offset=10", "10/5"},
      {"offset=999999999999999&length=" + max, "999999999999999/" + max},
      {"offset=0", "bad piece: offset and length are both needed"},
      {"", "bad piece: offset and length are both needed"},
      {"offset=0&length=0", "bad piece: length must be 1 to " + max},
      {"offset=0&length=" + too_long, "bad piece: length must be 1 to " + max},
      {"offset=1&offset=2&length=3", "bad piece: offset=2"},
      {"offset=-1&length=3", "bad piece: offset=-1"},
      {"offset=+1&length=3", "bad piece: offset=+1"},
      {"offset=1000000000000000&length=3", "bad piece: offset=1000000000000000"},
      {"offset=1&length=3&x=1", "bad piece: x=1"},
      {"offset=1&length", "bad piece: length"},
      {"offset=0x10&length=3", "bad piece: offset=0x10"},
  };
  for (const Case& c : cases) {
    const auto parsed = vyt::linux_platform::parse_piece_query(c.query);
    // Success and failure are brought to one string, so a query that is wrongly accepted shows the
    // parsed numbers in the failure message.
    const std::string seen = parsed ? std::to_string(parsed.value().offset) + "/" + std::to_string(parsed.value().length)
                                    : parsed.error();
    EXPECT_EQ(seen, c.expected) << c.query;
  }
}

TEST_F(FileTransfersTest, OnlyAPlainFileIsOffered) {
  ASSERT_EQ(mkfifo(at("shared/pipe").c_str(), 0600), 0);
  PosixFileTransfers transfers(settings());
  struct Case {
    std::string path;
    const char* error_end;
  };
  // The refusal must come at the offer, before a token exists, so that a page is not given an
  // address that cannot be read.
  const Case cases[] = {
      {at("shared"), ": Is a directory (os error 21)"},
      {at("shared/missing"), ": No such file or directory (os error 2)"},
      {at("shared/pipe"), ": Invalid argument (os error 22)"},  // and no hang waiting for a writer
  };
  for (const Case& c : cases) {
    const auto offer = transfers.offer_read(c.path);
    ASSERT_FALSE(offer.ok()) << c.path;
    EXPECT_EQ(offer.error(), c.path + c.error_end);
  }
}

TEST_F(FileTransfersTest, AStreamedWriteArrivesWholeAndOnlyAtClose) {
  std::ofstream(at("shared/doc.txt")) << "previous";
  ::chmod(at("shared/doc.txt").c_str(), 0604);
  PosixFileTransfers transfers(settings());
  // No create option is needed because the file exists. The last argument, a check on the path to
  // be written, is left empty here.
  const auto opened = transfers.open_write(at("shared/doc.txt"), WriteOptions{}, {});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value().path, at("shared/doc.txt"));
  EXPECT_TRUE(transfers.is_write_token(opened.value().token));
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Pieces grow from 1000 to 2813 characters, change letter and end in their own number. A lost,
    // doubled or swapped piece would therefore change the result.
    std::string chunk(1000 + i * 37, static_cast<char>('a' + i % 26));
    chunk += std::to_string(i);
    expected += chunk;
    ASSERT_TRUE(append(transfers, opened.value(), chunk).ok());
  }
  // All the data has been handed over by now, yet a reader must still see the old file. Only
  // close_write puts the new content in place.
  EXPECT_EQ(read(at("shared/doc.txt")), "previous");
  ASSERT_TRUE(transfers.close_write(opened.value().rid, false).ok());
  EXPECT_EQ(read(at("shared/doc.txt")), expected);
  // 0604 is neither the 0600 of a private file nor the 0640 that the mask gives a new one, so it
  // can only have been carried over from the old file.
  EXPECT_EQ(mode_of(at("shared/doc.txt")), 0604u) << "a replaced file keeps its mode";
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"doc.txt"});
  // Closing ends both names of the handle: the token takes no more data, and the rid is reported
  // as not open.
  EXPECT_FALSE(transfers.is_write_token(opened.value().token));
  EXPECT_FALSE(append(transfers, opened.value(), "late").ok());
  EXPECT_EQ(transfers.close_write(opened.value().rid, false).error(),
            "resource id " + std::to_string(opened.value().rid) + " is not open");
}

TEST_F(FileTransfersTest, NewFilesGetTheModeOfTheirPlace) {
  PosixFileTransfers transfers(settings());
  const WriteOptions create{.create = true};
  const WriteOptions create_new{.create_new = true};
  struct Case {
    std::string path;
    WriteOptions options;
    mode_t mode;
  };
  // The folder decides the mode, not the way of creating: in each folder both create and
  // create_new are tried and must agree.
  const Case cases[] = {
      {at("private/session.json"), create, 0600},
      {at("private/sub-new.json"), create_new, 0600},
      {at("shared/saved.pdf"), create, 0640},  // 0666 less the umask, as a saved file
      {at("shared/new.pdf"), create_new, 0640},
  };
  fs::create_directories(at("private"));
  for (const Case& c : cases) {
    const auto opened = transfers.open_write(c.path, c.options, {});
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE(append(transfers, opened.value(), "x").ok());
    ASSERT_TRUE(transfers.close_write(opened.value().rid, false).ok());
    EXPECT_EQ(mode_of(c.path), c.mode) << c.path;
  }
}

TEST_F(FileTransfersTest, OpeningRefusesWhatCannotBeWritten) {
  std::ofstream(at("shared/taken.txt")) << "taken";
  PosixFileTransfers transfers(settings());
  struct Case {
    const char* name;
    std::string path;
    WriteOptions options;
    std::string error;
  };
  // 256 letters and ".txt" make 260 bytes, over the usual Linux limit of 255 for one name.
  const std::string long_name = at("shared/" + std::string(256, 'n') + ".txt");
  // The last case asks for a free name, but a name that is too long is not a taken one. The search
  // must stop with the error and not go on to try numbered names, which would be longer still.
  const Case cases[] = {
      {"missing without create", at("shared/none.txt"), {}, at("shared/none.txt") + ": No such file or directory (os error 2)"},
      {"a folder", at("shared"), {.create = true}, at("shared") + ": Is a directory (os error 21)"},
      {"taken for a new file", at("shared/taken.txt"), {.create_new = true}, at("shared/taken.txt") + ": File exists (os error 17)"},
      {"missing folder", at("nowhere/a.txt"), {.create = true}, at("nowhere/a.txt") + ": No such file or directory (os error 2)"},
      {"name too long", long_name, {.create = true}, long_name + ": File name too long (os error 36)"},
      {"new name too long", long_name, {.create_new = true, .next_free_name = true},
       long_name + ": File name too long (os error 36)"},
  };
  for (const Case& c : cases) {
    const auto opened = transfers.open_write(c.path, c.options, {});
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name;
  }
  EXPECT_EQ(read(at("shared/taken.txt")), "taken");
  // A refused opening may leave neither a reserved name nor a private file.
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"taken.txt"});
}

TEST_F(FileTransfersTest, NextFreeNameCountsToNineHundredNinetyNineThenStampsTheTime) {
  PosixFileTransfers transfers(settings());
  const WriteOptions next{.create_new = true, .next_free_name = true};
  const auto first = transfers.open_write(at("shared/a.txt"), next, {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().path, at("shared/a.txt"));
  // The first handle is still open and unwritten, but its reservation already makes the name
  // taken, so the number is added before the extension.
  const auto second = transfers.open_write(at("shared/a.txt"), next, {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().path, at("shared/a(1).txt"));
  // a.txt and a(1).txt are held by the two open handles, so filling 2 to 999 uses up the last
  // numbered names.
  for (int n = 2; n <= 999; ++n) std::ofstream(at("shared/a(" + std::to_string(n) + ").txt"));
  const auto stamped = transfers.open_write(at("shared/a.txt"), next, {});
  ASSERT_TRUE(stamped.ok()) << stamped.error();
  // The stamp is the fixed epoch_ms from settings(). Since that clock stands still, the next
  // attempt meets the same stamped name and has nothing left to try.
  EXPECT_EQ(stamped.value().path, at("shared/a_1700000000123.txt"));
  const auto none_left = transfers.open_write(at("shared/a.txt"), next, {});
  ASSERT_FALSE(none_left.ok());
  EXPECT_EQ(none_left.error(), at("shared/a.txt") + ": File exists (os error 17)");

  // A name the page may not write ends the search.
  const auto refused = transfers.open_write(at("shared/b.txt"), next, [this](const std::string& p) {
    // The check allows only b.txt itself. That name is free, so no other candidate is needed and
    // the opening succeeds.
    return p == at("shared/b.txt");
  });
  std::ofstream(at("shared/c.txt"));
  // c.txt is allowed but taken, so the search moves on to c(1).txt, which the check forbids. Each
  // candidate must pass the check, not just the name first asked for, and the error names the
  // candidate that failed.
  const auto stopped = transfers.open_write(at("shared/c.txt"), next, [this](const std::string& p) {
    return p == at("shared/c.txt");
  });
  EXPECT_TRUE(refused.ok());
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "forbidden path: " + at("shared/c(1).txt"));
  EXPECT_FALSE(fs::exists(at("shared/c(1).txt")));
}

// A saved file (the update package) takes a free name the way a page's next-free-name write does,
// and nothing already in the folder is replaced: a file, a folder, a link dangling or not.
TEST_F(FileTransfersTest, ASavedFileTakesAFreeNameAndReplacesNothing) {
  PosixFileTransfers transfers(settings());
  const std::string want = at("shared/p.deb");
  std::ofstream(want) << "mine";
  ::chmod(want.c_str(), 0600);
  // A dangling link looks absent to a test that follows links. Its name must still count as taken,
  // or the save would replace it or write through it to shared/nowhere.
  ASSERT_EQ(::symlink(at("shared/nowhere").c_str(), at("shared/p(1).deb").c_str()), 0);
  std::ofstream(at("shared/target")) << "linked";
  ASSERT_EQ(::symlink(at("shared/target").c_str(), at("shared/p(2).deb").c_str()), 0);
  fs::create_directories(at("shared/p(3).deb"));
  const std::vector<std::uint8_t> bytes = {'d', 'e', 'b', 0, 0xFF};
  const auto saved = transfers.save_new(want, bytes, 0644);
  ASSERT_TRUE(saved.ok()) << saved.error();
  // p.deb is a file, (1) a dangling link, (2) a link to a file and (3) a folder, so 4 is the first
  // free number.
  EXPECT_EQ(saved.value(), at("shared/p(4).deb"));
  // The length is given because the bytes include a zero, at which a plain string literal would be
  // cut to "deb".
  EXPECT_EQ(read(saved.value()), std::string("deb\0\xFF", 5));
  // The given mode, not the process's mask of 027 nor the 0600 of the reservation.
  EXPECT_EQ(mode_of(saved.value()), 0644u);
  EXPECT_EQ(read(want), "mine");
  EXPECT_EQ(mode_of(want), 0600u);
  EXPECT_EQ(fs::read_symlink(at("shared/p(1).deb")), at("shared/nowhere"));
  EXPECT_FALSE(fs::exists(at("shared/nowhere")));
  EXPECT_EQ(read(at("shared/target")), "linked");
  EXPECT_TRUE(fs::is_directory(at("shared/p(3).deb")));
  // No execute bit even when asked for one.
  const auto plain = transfers.save_new(at("shared/q.deb"), bytes, 0755);
  ASSERT_TRUE(plain.ok()) << plain.error();
  // 0755 without its execute bits is 0644; the read and write bits stay as asked.
  EXPECT_EQ(mode_of(plain.value()), 0644u);
}

// A name a write reserved is replaced by its contents only while it is still the empty file the
// reservation made: a file someone put in its place meanwhile stays, at close and at a discard.
TEST_F(FileTransfersTest, AReservedNameTakenMeanwhileIsNeverReplaced) {
  PosixFileTransfers transfers(settings());
  const WriteOptions fresh{.create_new = true};
  const WriteOptions next{.create_new = true, .next_free_name = true};
  // The four combinations of closing or discarding, with and without the next-free-name option,
  // write to separate names, so none meets a file left by another.
  for (const bool discard : {false, true}) {
    for (const WriteOptions& options : {fresh, next}) {
      const std::string path = at(std::string("shared/r") + (discard ? "d" : "c") + (options.next_free_name ? "n" : "") + ".txt");
      const auto opened = transfers.open_write(path, options, {});
      ASSERT_TRUE(opened.ok()) << opened.error();
      ASSERT_EQ(opened.value().path, path);
      // Removing the reservation and writing a new file under its name leaves the path existing
      // but no longer holding what the handle reserved. Checking for existence alone would not
      // notice the exchange.
      ASSERT_EQ(::unlink(path.c_str()), 0);
      std::ofstream(path) << "someone else's";
      ASSERT_TRUE(append(transfers, opened.value(), "ours").ok());
      const auto closed = transfers.close_write(opened.value().rid, discard);
      // A discard has nothing to put in place, so it succeeds and just leaves the foreign file. A
      // close has content it cannot deliver and must report that.
      if (discard) {
        EXPECT_TRUE(closed.ok()) << closed.error();
      } else {
        ASSERT_FALSE(closed.ok()) << path;
        EXPECT_EQ(closed.error(), path + ": File exists (os error 17)");
      }
      EXPECT_EQ(read(path), "someone else's") << path;
    }
  }
  // The reservation removed meanwhile: the contents take the free name.
  const auto opened = transfers.open_write(at("shared/gone.txt"), fresh, {});
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Nothing takes the name this time, so the close has no one's file to protect and can go ahead.
  ASSERT_EQ(::unlink(at("shared/gone.txt").c_str()), 0);
  ASSERT_TRUE(append(transfers, opened.value(), "ours").ok());
  ASSERT_TRUE(transfers.close_write(opened.value().rid, false).ok());
  EXPECT_EQ(read(at("shared/gone.txt")), "ours");
  // No private file is left beside them.
  EXPECT_EQ(entries("shared"), (std::vector<std::string>{"gone.txt", "rc.txt", "rcn.txt", "rd.txt", "rdn.txt"}));
}

TEST_F(FileTransfersTest, TwoThreadsCreatingOneNameGetTwoFiles) {
  PosixFileTransfers transfers(settings());
  const WriteOptions next{.create_new = true, .next_free_name = true};
  for (int round = 0; round < 20; ++round) {
    const std::string name = "race" + std::to_string(round) + ".bin";
    // Starts empty and is filled by the threads. Each writes only its own slot and both are joined
    // before the slots are read, so no lock is needed.
    std::optional<vyt::Result<OpenedWrite>> results[2];
    std::atomic<int> ready{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        ++ready;
        // Both threads wait here until the other has arrived, so the two openings start as close
        // together as possible. Twenty rounds give the race more chances to show.
        while (ready < 2) {
        }
        results[i].emplace(transfers.open_write(at("shared/" + name), next, {}));
      });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> paths;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(results[i]->ok()) << results[i]->error();
      paths.insert(results[i]->value().path);
      ASSERT_TRUE(append(transfers, results[i]->value(), std::to_string(i)).ok());
      ASSERT_TRUE(transfers.close_write(results[i]->value().rid, false).ok());
    }
    const std::string stem = "race" + std::to_string(round);
    // Which thread gets the plain name is left open, so the paths and contents are compared as
    // sets. Two equal paths would collapse into one element and fail.
    EXPECT_EQ(paths, (std::set<std::string>{at("shared/" + name), at("shared/" + stem + "(1).bin")}));
    // Each file holds what its own handle wrote.
    EXPECT_EQ((std::set<std::string>{read(at("shared/" + name)), read(at("shared/" + stem + "(1).bin"))}),
              (std::set<std::string>{"0", "1"}));
  }
}

TEST_F(FileTransfersTest, DiscardingLeavesThePreviousFileAndNoTrace) {
  std::ofstream(at("shared/keep.txt")) << "keep";
  PosixFileTransfers transfers(settings());
  // One handle replaces an existing file and the other reserves a new name. Discarding must leave
  // the first file in place but remove the second name, which only the handle brought into being.
  const auto replacing = transfers.open_write(at("shared/keep.txt"), WriteOptions{.create = true}, {});
  const auto reserving = transfers.open_write(at("shared/new.txt"), WriteOptions{.create_new = true}, {});
  ASSERT_TRUE(replacing.ok() && reserving.ok());
  EXPECT_TRUE(fs::exists(at("shared/new.txt"))) << "the name is reserved at once";
  ASSERT_TRUE(append(transfers, replacing.value(), "new content").ok());
  ASSERT_TRUE(append(transfers, reserving.value(), "new content").ok());
  EXPECT_TRUE(transfers.close_write(replacing.value().rid, true).ok());
  EXPECT_TRUE(transfers.close_write(reserving.value().rid, true).ok());
  // Unlike a normal close of a handle that is no longer open, a repeated discard succeeds, so
  // cleaning up twice does no harm.
  EXPECT_TRUE(transfers.close_write(reserving.value().rid, true).ok()) << "discarding twice is fine";
  EXPECT_EQ(read(at("shared/keep.txt")), "keep");
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"keep.txt"});
}

// A write cut short (here by a file-size limit, as by a full disk) fails with the system's text,
// removes the private file at once and leaves the previous file; the page then discards.
TEST_F(FileTransfersTest, AFailureMidWriteLeavesThePreviousFileAndNoPrivateFile) {
  std::ofstream(at("shared/keep.txt")) << "keep";
  PosixFileTransfers transfers(settings());
  const auto opened = transfers.open_write(at("shared/keep.txt"), WriteOptions{}, {});
  const auto reserved = transfers.open_write(at("shared/fresh.txt"), WriteOptions{.create_new = true}, {});
  ASSERT_TRUE(opened.ok() && reserved.ok());
  // These 11 bytes fit under the limit of 16 set below, so the failure comes in the middle of a
  // transfer that has already stored data. The reserved file fails on its first piece.
  ASSERT_TRUE(append(transfers, opened.value(), "first piece").ok());

  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto cut = append(transfers, opened.value(), std::string(100, 'y'));
  const auto cut_new = append(transfers, reserved.value(), std::string(100, 'y'));
  // Lifted before the checks, since the limit and the ignored signal affect the whole process.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), at("shared/keep.txt") + ": File too large (os error 27)");
  ASSERT_FALSE(cut_new.ok());
  // fresh.txt is still listed because a failed write keeps its reservation; the name goes only
  // when the handle is discarded below.
  EXPECT_EQ(entries("shared"), (std::vector<std::string>{"fresh.txt", "keep.txt"})) << "no private file is left";
  EXPECT_EQ(append(transfers, opened.value(), "more").error(), cut.error()) << "later pieces fail alike";
  // Closing after a failure must repeat the first error and not put the shortened content in
  // place.
  EXPECT_EQ(transfers.close_write(opened.value().rid, false).error(), cut.error());
  EXPECT_TRUE(transfers.close_write(reserved.value().rid, true).ok());
  EXPECT_EQ(read(at("shared/keep.txt")), "keep");
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"keep.txt"});
}

TEST_F(FileTransfersTest, IdleHandlesAndThoseOfAPageThatWentAreDiscarded) {
  PosixFileTransfers transfers(settings());
  const WriteOptions create_new{.create_new = true};
  const auto idle = transfers.open_write(at("shared/idle.txt"), create_new, {});
  const auto busy = transfers.open_write(at("shared/busy.txt"), create_new, {});
  ASSERT_TRUE(idle.ok() && busy.ok());
  now_ += PosixFileTransfers::kWriteIdleMs - 1;
  // The append restarts the idle time of this handle only. After the next millisecond the idle one
  // has reached the limit exactly, while the busy one is 1 ms into a new period.
  ASSERT_TRUE(append(transfers, busy.value(), "still writing").ok());
  now_ += 1;
  transfers.expire();
  EXPECT_FALSE(transfers.is_write_token(idle.value().token));
  EXPECT_TRUE(transfers.is_write_token(busy.value().token));
  for (const std::string& name : entries("shared")) {
    EXPECT_EQ(name.find("idle"), std::string::npos) << name << ": the idle one's name and private file are gone";
  }
  EXPECT_TRUE(fs::exists(at("shared/busy.txt")));

  std::ofstream(at("shared/r.txt")) << "r";
  const auto read_offer = transfers.offer_read(at("shared/r.txt"));
  ASSERT_TRUE(read_offer.ok());
  // Ends reads and writes together, whatever their age: the busy handle's reserved name goes,
  // while the file that was only offered for reading stays on disk.
  transfers.discard_all();
  EXPECT_FALSE(transfers.is_write_token(busy.value().token));
  EXPECT_FALSE(transfers.take_read(read_offer.value().token));
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"r.txt"});
  {
    // This object goes out of scope with a write still open, so its destructor must do the
    // discarding.
    PosixFileTransfers ending(settings());
    ASSERT_TRUE(ending.open_write(at("shared/at-exit.txt"), create_new, {}).ok());
  }
  EXPECT_EQ(entries("shared"), std::vector<std::string>{"r.txt"}) << "nothing is left at exit";
}

TEST(Umask, IsReadWithoutChangingIt) {
  // umask can only be read by the usual call if it is also set, and that call returns the previous
  // value. An uncommon mask is set first, so that a default could not pass for a correct reading.
  const mode_t old = umask(0037);
  EXPECT_EQ(vyt::linux_platform::current_umask(), 0037u);
  // Does two jobs: it restores the original mask, and its return value shows that current_umask
  // left 0037 in force.
  EXPECT_EQ(umask(old), 0037u);
}

}  // namespace
