// The libraries that the Windows build builds from source packages (pugixml,
// libzip, libdeflate) and zlib, linked into one static program and used for
// real: the readers of drawing files stand on them.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace {

TEST(FileLibrariesTest, PugixmlParsesTextAndReportsWhereItBreaks) {
  pugi::xml_document document;
  const char text[] =
      "<mxfile><diagram name=\"Grüße\" id=\"p1\"><mxGraphModel><root>"
      "<mxCell id=\"0\"/><object id=\"2\" label=\"Switch\" Model=\"AS-2960\"><mxCell "
      "vertex=\"1\" parent=\"0\"/></object></root></mxGraphModel></diagram></mxfile>";
  // In the sample the mxCell with the vertex sits inside the object element, so the label and
  // Model belong to the parent and the geometry flags to the child.
  ASSERT_TRUE(document.load_string(text));
  const pugi::xml_node diagram = document.child("mxfile").child("diagram");
  EXPECT_STREQ(diagram.attribute("name").value(), "Grüße");
  const pugi::xpath_node object = document.select_node("//object[@id='2']");
  ASSERT_TRUE(object);
  EXPECT_STREQ(object.node().attribute("Model").value(), "AS-2960");
  EXPECT_STREQ(object.node().child("mxCell").attribute("vertex").value(), "1");

  const std::string_view broken = "<mxfile><diagram></mxfile>";
  // Loading again discards the first tree, so the nodes taken from it above must not be used from
  // here on. The closing tag starts at offset 17 (8 characters of mxfile, 9 of diagram), and the
  // parser reports 19, the start of the name after the "</".
  const pugi::xml_parse_result result = document.load_buffer(broken.data(), broken.size());
  EXPECT_EQ(result.status, pugi::status_end_element_mismatch);
  EXPECT_EQ(result.offset, broken.find("</mxfile>") + 2);
}

// Builds 200 nearly equal elements, 5690 bytes in all, so that any working compressor gets well
// below the quarter (1422 bytes) that the round trip asks for.
std::string Cells() {
  std::string plain;
  for (int i = 0; i < 200; ++i) plain += "<mxCell id=\"" + std::to_string(i) + "\" vertex=\"1\"/>";
  return plain;
}

// Raw deflate (no zlib header), as drawings store their compressed pages.
std::string ZlibRawDeflate(std::string plain) {
  z_stream deflater{};
  // The negative window size selects raw deflate; 15 stands for a 32 KB window. The inflating side
  // has to pass -15 too, or it would look for a zlib header.
  EXPECT_EQ(deflateInit2(&deflater, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound gives the worst case for the settings just made, so it comes after deflateInit2.
  // With that much room a single Z_FINISH call can complete the stream, and the string is cut to
  // the real length afterwards.
  std::string packed(deflateBound(&deflater, static_cast<uLong>(plain.size())), '\0');
  deflater.next_in = reinterpret_cast<Bytef*>(plain.data());
  deflater.avail_in = static_cast<uInt>(plain.size());
  deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
  deflater.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
  packed.resize(deflater.total_out);
  deflateEnd(&deflater);
  return packed;
}

TEST(FileLibrariesTest, ZlibRawDeflateRoundTrips) {
  const std::string plain = Cells();
  std::string packed = ZlibRawDeflate(plain);
  EXPECT_LT(packed.size(), plain.size() / 4);

  z_stream inflater{};
  ASSERT_EQ(inflateInit2(&inflater, -15), Z_OK);
  // One byte more than expected, so that output that is too long shows in total_out instead of
  // being cut to a matching length.
  std::string unpacked(plain.size() + 1, '\0');
  inflater.next_in = reinterpret_cast<Bytef*>(packed.data());
  inflater.avail_in = static_cast<uInt>(packed.size());
  inflater.next_out = reinterpret_cast<Bytef*>(unpacked.data());
  inflater.avail_out = static_cast<uInt>(unpacked.size());
  EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
  unpacked.resize(inflater.total_out);
  inflateEnd(&inflater);
  EXPECT_EQ(unpacked, plain);
}

// libdeflate unpacks zlib's raw deflate whole, and tells a room too small
// and a damaged stream apart.
TEST(FileLibrariesTest, LibdeflateUnpacksZlibsRawDeflate) {
  const std::string plain = Cells();
  const std::string packed = ZlibRawDeflate(plain);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  ASSERT_NE(decompressor, nullptr);
  std::string unpacked(plain.size() + 1, '\0');
  std::size_t size = 0;
  // With a place for the actual size, output shorter than the room counts as success; with a null
  // pointer there the room would have to be filled exactly.
  EXPECT_EQ(libdeflate_deflate_decompress_ex(decompressor, packed.data(), packed.size(),
                                             unpacked.data(), unpacked.size(), nullptr, &size),
            LIBDEFLATE_SUCCESS);
  unpacked.resize(size);
  EXPECT_EQ(unpacked, plain);
  // Only the stated room is halved, to 2845 of 5690 bytes; the string behind it keeps its full
  // size.
  EXPECT_EQ(libdeflate_deflate_decompress_ex(decompressor, packed.data(), packed.size(),
                                             unpacked.data(), plain.size() / 2, nullptr, &size),
            LIBDEFLATE_INSUFFICIENT_SPACE);
  // Deflate reads a byte from its lowest bit: in 0xFF the first bit marks the final block and the
  // next two give the type, 3.
  std::string damaged = packed;
  damaged[0] = '\xFF';  // block type 3, which is none
  EXPECT_EQ(libdeflate_deflate_decompress_ex(decompressor, damaged.data(), damaged.size(),
                                             unpacked.data(), unpacked.size(), nullptr, &size),
            LIBDEFLATE_BAD_DATA);
  libdeflate_free_decompressor(decompressor);
}

// Discards an archive without writing it, so a test that returns early at a failed assertion still
// frees it. After a successful zip_close the pointer must be released first, or the archive would
// be freed twice.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// An archive written into memory with a deflated entry, then opened from
// those bytes and read back.
TEST(FileLibrariesTest, LibzipWritesAndReadsADeflatedArchiveInMemory) {
  std::string page;
  for (int i = 0; i < 100; ++i) page += "<Shape ID=\"" + std::to_string(i) + "\" Master=\"2\"/>";

  zip_error_t error;
  zip_error_init(&error);
  // Starts as an empty buffer that grows as the archive is written. The opened archive takes over
  // one reference and drops it on closing; the one added by zip_source_keep lasts until
  // zip_source_free below.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  ASSERT_NE(target, nullptr) << zip_error_strerror(&error);
  zip_source_keep(target);  // outlives the archive written into it
  ZipArchive writer(zip_open_from_source(target, ZIP_TRUNCATE, &error));
  ASSERT_NE(writer, nullptr) << zip_error_strerror(&error);
  // The last argument, 0, leaves the text with the caller. libzip does not copy it and reads it
  // only in zip_close, so the page must stay unchanged until then.
  zip_source_t* entry = zip_source_buffer(writer.get(), page.data(), page.size(), 0);
  ASSERT_NE(entry, nullptr);
  const zip_int64_t index = zip_file_add(writer.get(), "visio/pages/page1.xml", entry, 0);
  ASSERT_GE(index, 0) << zip_strerror(writer.get());
  ASSERT_EQ(
      zip_set_file_compression(writer.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9),
      0);
  // Compression and writing happen here; the calls before only record what the archive is to hold.
  ASSERT_EQ(zip_close(writer.get()), 0) << zip_strerror(writer.get());
  static_cast<void>(writer.release());  // zip_close freed it

  // The bytes the archive was written to.
  ASSERT_EQ(zip_source_open(target), 0);
  // The position at the end is the size; the source must then go back to the start before it is
  // read.
  ASSERT_EQ(zip_source_seek(target, 0, SEEK_END), 0);
  const zip_int64_t size = zip_source_tell(target);
  ASSERT_GT(size, 0);
  ASSERT_EQ(zip_source_seek(target, 0, SEEK_SET), 0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ASSERT_EQ(zip_source_read(target, bytes.data(), bytes.size()), size);
  zip_source_close(target);
  zip_source_free(target);
  // An archive with an entry opens with a local file header; an empty one would start with a
  // different signature.
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");

  // Again the bytes are not copied. They are declared before the reader and so outlive it.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  ASSERT_NE(source, nullptr);
  ZipArchive reader(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  // A failed open leaves the source with the caller, a successful one hands it to the archive.
  // This has to come before the assertion, which leaves the test.
  if (reader == nullptr) zip_source_free(source);
  ASSERT_NE(reader, nullptr) << zip_error_strerror(&error);
  ASSERT_EQ(zip_get_num_entries(reader.get(), 0), 1);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(reader.get(), "visio/pages/page1.xml", 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  EXPECT_EQ(stat.size, page.size());
  // The page has 2690 bytes, so the entry must take fewer than 672.
  EXPECT_LT(stat.comp_size, stat.size / 4);

  zip_file_t* file = zip_fopen(reader.get(), "visio/pages/page1.xml", 0);
  ASSERT_NE(file, nullptr) << zip_strerror(reader.get());
  // The spare byte would reveal an entry that unpacks to more than the page.
  std::string read(page.size() + 1, '\0');
  const zip_int64_t got = zip_fread(file, read.data(), read.size());
  zip_fclose(file);
  ASSERT_GE(got, 0);
  read.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(read, page);

  // An absent name is reported as -1, while a valid index starts at 0.
  EXPECT_EQ(zip_name_locate(reader.get(), "visio/document.xml", 0), -1);
}

}  // namespace
