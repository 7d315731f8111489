// String lists: the abstract list of strings and the list that holds them, with change events.
#pragma once
#include <string>
#include <vector>
#include "nimbhint/vcl/classes.h"

namespace vcl {

class TStrings : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TStrings)
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int i) const = 0;  // EListError out of range
  virtual void Put(int i, const std::string& s) = 0;
  virtual void Insert(int i, const std::string& s) = 0;
  virtual void Delete(int i) = 0;
  virtual void Clear() = 0;
  int Add(const std::string& s);
  void AddStrings(const TStrings& other);
  int IndexOf(const std::string& s) const;  // case-insensitive, -1 when absent
  std::string Text() const;                 // lines joined with "\r\n" after each
  void SetText(const std::string& text);
  std::vector<std::string> ToVector() const;
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;
};

class TStringList : public TStrings {
  NIMBHINT_DECLARE_CLASS(TStringList)
 public:
  TStringList() = default;
  int Count() const override { return int(items_.size()); }
  std::string Get(int i) const override;
  void Put(int i, const std::string& s) override;
  void Insert(int i, const std::string& s) override;
  void Delete(int i) override;
  void Clear() override;

 private:
  void Changed();
  std::vector<std::string> items_;
};

}  // namespace vcl
