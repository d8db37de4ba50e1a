// The seed programs: NAME_seeds DIR writes a fuzz target's starting corpus
// into DIR. Each defines write_seeds; seed_main.cpp is their common main.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SeedDirectory {
 public:
  explicit SeedDirectory(std::string dir) : dir_(std::move(dir)) {}
  void save(const std::string& name, const std::vector<uint8_t>& bytes);
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = true;
};

void write_seeds(SeedDirectory& seeds);
