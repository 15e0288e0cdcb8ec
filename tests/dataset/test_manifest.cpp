// Manifests: SHA-256 of the files, rows cut off by a crash never taken, merging only a
// complete set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataset/manifest.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/morvane-manifest-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& n) const { return path + "/" + n; }
};

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Folder dir;
  // Many pages and a part page; an empty file; nothing and a folder are no file.
  const std::string big((std::size_t{1} << 20) + 7, 'a');
  Write(dir.file("f"), big);
  EXPECT_EQ(Sha256File(dir.file("f")), Sha256Text(big));
  Write(dir.file("empty"), "");
  EXPECT_EQ(Sha256File(dir.file("empty")), Sha256Text(""));
  EXPECT_EQ(Sha256File(dir.file("none")), "");
  EXPECT_EQ(Sha256File(dir.path), "");
}

json Row(std::int64_t item, std::int64_t count, const Folder& dir) {
  const std::string name = "f" + std::to_string(item);
  Write(dir.file(name), "data " + std::to_string(item));
  return {{"item", item},
          {"count", count},
          {"files", json::array({{{"name", name}, {"sha256", Sha256File(dir.file(name))}}})}};
}

TEST(Manifest, CutLastLineIsNoRow) {
  Folder dir;
  const std::string r0 = Row(0, 2, dir).dump(), r1 = Row(1, 2, dir).dump();
  Write(dir.file("m"), r0 + "\n" + r1.substr(0, 20));
  std::map<std::int64_t, json> rows;
  ASSERT_EQ(ReadManifest(dir.file("m"), rows), Status::kOk);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_TRUE(RowFilesMatch(dir.path, rows[0]));
  Write(dir.file("f0"), "changed");
  EXPECT_FALSE(RowFilesMatch(dir.path, rows[0]));
  Write(dir.file("m"), "not json\n");
  EXPECT_EQ(ReadManifest(dir.file("m"), rows), Status::kUnreadable);
}

// A row made for a request reads back as one of that request, with its files matching; a
// request that differs in any field, or a file without its hash, is not done.
TEST(Manifest, MadeRowReadsBackForItsRequestOnly) {
  Folder dir;
  Write(dir.file("s.ics"), "stack");
  Write(dir.file("e.ics"), "pulse");
  const RowRequest request{4, 77, "abc", "ics", "txy", "real64"};
  const json values = {{"bins", 128}};
  const json row = MakeRow(
      3, request, 12345, "Plain Image",
      {{"s.ics", Sha256File(dir.file("s.ics"))}, {"e.ics", Sha256File(dir.file("e.ics"))}}, values);
  Write(dir.file("m"), row.dump() + "\n");
  std::map<std::int64_t, json> rows;
  ASSERT_EQ(ReadManifest(dir.file("m"), rows), Status::kOk);
  ASSERT_EQ(rows.count(3), 1u);
  const json& back = rows[3];
  EXPECT_TRUE(RowIsFor(back, request));
  EXPECT_TRUE(RowFilesMatch(dir.path, back));
  EXPECT_EQ(back["item_seed"], 12345);
  EXPECT_EQ(back["form"], "Plain Image");
  EXPECT_EQ(back["files"][0]["name"], "s.ics");
  EXPECT_EQ(back["files"][1]["name"], "e.ics");
  EXPECT_EQ(back["values"], values);

  std::vector<RowRequest> others(6, request);
  others[0].count = 5;
  others[1].seed = 78;
  others[2].configHash = "abd";
  others[3].format = "ome-tiff";
  others[4].layout = "xyt";
  others[5].sampleType = "uint16";
  for (const RowRequest& other : others) EXPECT_FALSE(RowIsFor(back, other));

  const json unhashed = MakeRow(3, request, 12345, "Plain Image", {{"s.ics", ""}}, values);
  EXPECT_FALSE(RowFilesMatch(dir.path, unhashed));
}

TEST(Manifest, MergeNeedsEveryShardCompleteAndSortsByItem) {
  Folder dir;
  // 5 items in 2 shards: 0, 2, 4 and 1, 3.
  Write(dir.file(ShardManifestName(0, 2)),
        Row(4, 5, dir).dump() + "\n" + Row(0, 5, dir).dump() + "\n" + Row(2, 5, dir).dump() + "\n");
  EXPECT_NE(MergeManifests(dir.path).find("shard 1 of 2"), std::string::npos);
  Write(dir.file(ShardManifestName(1, 2)), Row(1, 5, dir).dump() + "\n");
  EXPECT_NE(MergeManifests(dir.path).find("item 3"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("manifest.jsonl")));
  Write(dir.file(ShardManifestName(1, 2)),
        Row(3, 5, dir).dump() + "\n" + Row(1, 5, dir).dump() + "\n");
  ASSERT_EQ(MergeManifests(dir.path), "");
  std::ifstream in(dir.file("manifest.jsonl"));
  std::int64_t expected = 0;
  for (std::string line; std::getline(in, line); ++expected) {
    EXPECT_EQ(json::parse(line)["item"], expected);
  }
  EXPECT_EQ(expected, 5);
  Write(dir.file("f3"), "changed");
  EXPECT_NE(MergeManifests(dir.path).find("item 3"), std::string::npos);
}

// The merge takes rows for one request by the rule a rerun keeps them by: configs that differ
// only past the part a message shows are two requests, and a row whose fields have other
// types matches none (it is not a manifest, and never throws).
TEST(Manifest, MergeTellsRequestsApartAsARerunDoes) {
  Folder dir;
  const auto made = [&dir](std::int64_t item, const std::string& config) {
    const RowRequest request{2, 7, config, "ics", "txy", "real64"};
    const std::string name = "f" + std::to_string(item);
    Write(dir.file(name), "data " + std::to_string(item));
    return MakeRow(item, request, 1, "Plain Image", {{name, Sha256File(dir.file(name))}}, {})
               .dump() +
           "\n";
  };
  const std::string config(64, 'a');
  const std::string other = config.substr(0, 63) + "b";
  Write(dir.file(ShardManifestName(0, 2)), made(0, config));
  Write(dir.file(ShardManifestName(1, 2)), made(1, other));
  const std::string problem = MergeManifests(dir.path);
  EXPECT_NE(problem.find("not made by one request: shard 0 of 2 seed 7, config aaaaaaaaaaaa"),
            std::string::npos)
      << problem;
  EXPECT_NE(problem.find("; shard 1 of 2 seed 7"), std::string::npos) << problem;
  EXPECT_FALSE(std::filesystem::exists(dir.file("manifest.jsonl")));

  json odd = json::parse(made(1, config));
  odd["seed"] = "7";
  EXPECT_FALSE(RowIsFor(odd, {2, 7, config, "ics", "txy", "real64"}));
  Write(dir.file(ShardManifestName(1, 2)), odd.dump() + "\n");
  EXPECT_EQ(MergeManifests(dir.path),
            "--merge: " + dir.file(ShardManifestName(1, 2)) + " is not a manifest");
  Write(dir.file(ShardManifestName(1, 2)), made(1, config));
  EXPECT_EQ(MergeManifests(dir.path), "");
}

}  // namespace
}  // namespace morvane::dataset
