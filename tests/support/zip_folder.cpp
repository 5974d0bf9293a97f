// Zips folders of readable package parts into one archive, for the test
// fixtures: zip_folder OUT.zip FOLDER... (a later folder's file replaces the
// same file of an earlier one).
#include <exception>
#include <iostream>

#include "support/zip_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: zip_folder OUT.zip FOLDER...\n";
    return 2;
  }
  try {
    std::vector<std::filesystem::path> folders(argv + 2, argv + argc);
    crg::testing::WriteZip(argv[1], crg::testing::EntriesOfFolders(folders));
  } catch (const std::exception& e) {
    std::cerr << "zip_folder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
