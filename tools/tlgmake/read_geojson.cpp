/*
 * Reads a GeoJSON document in two passes and adds its geometry to a MapBuilder. First the JSON
 * library's events build a tree of Node values, each stamped with the line that the iterator
 * feeding the parser has reached. Then GeoReader walks the tree from the document object down to
 * positions, starting a line in the builder for each point, line or ring. Faults in either pass
 * are thrown as InputError with a line number.
 */
#include "tools/tlgmake/read_geojson.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/tlgmake/add_position.h"

namespace {

// The parts of a JSON document that the geometry needs, each with the line
// it was found on. Numbers keep their text so that they convert exactly.
struct Node {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  long line = 0;
  std::string text;                // number or string
  // Runs parallel to `items`: keys[i] names items[i]. An array leaves it empty.
  std::vector<std::string> keys;   // object member names
  std::vector<Node> items;         // array items or object member values
};

const char* KindName(Node::Kind k) {
  switch (k) {
    case Node::kNull: return "null";
    case Node::kBool: return "a boolean";
    case Node::kNumber: return "a number";
    case Node::kString: return "a string";
    case Node::kArray: return "an array";
    case Node::kObject: return "an object";
  }
  return "?";
}

// Character iterator that remembers the line of the last character read, so
// that each parser event can be placed on its line.
struct LineTracker {
  long newlines = 0;
  long last_line = 1;
};

class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  // Copies share one tracker through the pointer, so the count stays right when the parser copies
  // the iterator.
  TrackingIterator(const char* p, LineTracker* t) : p_(p), t_(t) {}
  reference operator*() const { return *p_; }
  TrackingIterator& operator++() {
    t_->last_line = t_->newlines + 1;
    if (*p_ == '\n') ++t_->newlines;
    ++p_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  LineTracker* t_ = nullptr;
};

// Builds the Node tree from the parser's events.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  TreeBuilder(const LineTracker* t, const std::string* file) : t_(t), file_(file) {}
  Node root;

  bool null() override { return Add(Node::kNull, {}); }
  bool boolean(bool v) override { return Add(Node::kBool, v ? "true" : "false"); }
  // The library reports integers that fit 64 bits by value, and their decimal text is exact. Other
  // numbers arrive in number_float with their source text, which is kept instead of the rounded
  // double, so 13.40 stays "13.40".
  bool number_integer(number_integer_t v) override { return Add(Node::kNumber, std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override {
    return Add(Node::kNumber, std::to_string(v));
  }
  bool number_float(number_float_t, const string_t& s) override { return Add(Node::kNumber, s); }
  bool string(string_t& s) override { return Add(Node::kString, s); }
  // JSON text has no binary values; the interface merely requires the method.
  bool binary(binary_t&) override { return Add(Node::kNull, {}); }
  bool start_object(std::size_t) override { return Open(Node::kObject); }
  bool key(string_t& k) override {
    // The parser reports a member's name before its value, so the next Node placed in this object
    // lines up with this key.
    stack_.back()->keys.push_back(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Node::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] parse error at
    // line 1, column 2: " prefix; the line is reported separately.
    if (size_t colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
    // Throwing leaves the parser at once, so no partial tree is ever read.
    throw InputError{*file_, t_->last_line, "not valid JSON: " + what};
  }

 private:
  // The first value becomes the root; later ones are appended to the innermost open container. The
  // pointer returned stays good while that value is open, because its parent gains no further item
  // until it closes.
  Node* Place(Node n) {
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    stack_.back()->items.push_back(std::move(n));
    return &stack_.back()->items.back();
  }
  bool Add(Node::Kind k, std::string text) {
    Node n;
    n.kind = k;
    n.line = t_->last_line;
    n.text = std::move(text);
    Place(std::move(n));
    return true;
  }
  bool Open(Node::Kind k) {
    // Up to 64 containers may be open at once. A MultiPolygon in a FeatureCollection needs 8:
    // collection, features, feature, geometry, coordinates, polygon, ring and position. The limit
    // also bounds the recursion in Geometry and in destroying the tree.
    if (stack_.size() >= kMaxDepth)
      throw InputError{*file_, t_->last_line, "JSON nested too deeply for GeoJSON"};
    Node n;
    n.kind = k;
    n.line = t_->last_line;
    stack_.push_back(Place(std::move(n)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  static constexpr size_t kMaxDepth = 64;
  const LineTracker* t_;
  const std::string* file_;
  std::vector<Node*> stack_;  // open containers; items of the top may grow,
                              // but a parent's items do not move meanwhile
};

class GeoReader {
 public:
  GeoReader(const InputSpec& in, MapBuilder& b) : in_(in), b_(b) {}

  [[noreturn]] void Fail(const Node& n, const std::string& message) const {
    throw InputError{in_.name, n.line, message};
  }

  // When a name is repeated, the first member wins.
  const Node* Member(const Node& obj, const char* key) const {
    for (size_t i = 0; i < obj.keys.size(); ++i)
      if (obj.keys[i] == key) return &obj.items[i];
    return nullptr;
  }

  // A missing member is reported on the line where its object opens, a member of the wrong kind on
  // its own line.
  const Node& Need(const Node& obj, const char* key, Node::Kind kind, const char* owner) const {
    const Node* m = Member(obj, key);
    if (!m) Fail(obj, std::string(owner) + " has no \"" + key + "\"");
    if (m->kind != kind)
      Fail(*m, std::string("\"") + key + "\" of " + owner + " is " + KindName(m->kind) +
                   ", expected " + KindName(kind));
    return *m;
  }

  // Longitude comes first. Further numbers, such as a height, are accepted and ignored.
  void Position(const Node& p) const {
    if (p.kind != Node::kArray || p.items.size() < 2)
      Fail(p, "a position must be an array [lon, lat]");
    for (size_t i = 0; i < 2; ++i)
      if (p.items[i].kind != Node::kNumber)
        Fail(p.items[i], std::string("position holds ") + KindName(p.items[i].kind) +
                             ", expected a number");
    AddPosition(b_, p.items[0].text, p.items[1].text, in_.name, p.items[0].line);
  }

  const Node& Array(const Node& n, const char* what) const {
    if (n.kind != Node::kArray) Fail(n, std::string(what) + " must be an array");
    return n;
  }

  void Line(const Node& positions) const {
    BeginLine(b_, in_.code, in_.level);
    for (const Node& p : Array(positions, "a line or ring").items) Position(p);
  }

  void Geometry(const Node& g) const {
    if (g.kind != Node::kObject) Fail(g, std::string("a geometry must be an object, found ") +
                                             KindName(g.kind));
    const std::string& type = Need(g, "type", Node::kString, "a geometry").text;
    if (type == "GeometryCollection") {
      // Collections may nest; the recursion ends because the tree's depth is limited.
      for (const Node& m : Need(g, "geometries", Node::kArray, "a GeometryCollection").items)
        Geometry(m);
      return;
    }
    // The kind is not checked here, as each branch below checks the shape it expects.
    const Node* c = Member(g, "coordinates");
    if (!c) Fail(g, "a " + type + " has no \"coordinates\"");
    if (type == "Point") {
      BeginLine(b_, in_.code, in_.level);
      Position(*c);
    } else if (type == "MultiPoint") {
      // Each point starts a line of its own, so the points are not joined to one another.
      for (const Node& p : Array(*c, "coordinates").items) {
        BeginLine(b_, in_.code, in_.level);
        Position(p);
      }
    } else if (type == "LineString") {
      Line(*c);
    } else if (type == "MultiLineString" || type == "Polygon") {
      // A polygon's rings are added like separate lines, with holes treated no differently from
      // outer rings.
      for (const Node& l : Array(*c, "coordinates").items) Line(l);
    } else if (type == "MultiPolygon") {
      // Two polygons, one of them with a hole, give three lines.
      for (const Node& poly : Array(*c, "coordinates").items)
        for (const Node& ring : Array(poly, "a polygon").items) Line(ring);
    } else {
      Fail(g, "unknown geometry type \"" + type + "\"");
    }
  }

  void Object(const Node& o) const {
    if (o.kind != Node::kObject) Fail(o, "a GeoJSON document must be an object");
    const std::string& type = Need(o, "type", Node::kString, "a GeoJSON object").text;
    if (type == "FeatureCollection") {
      for (const Node& f : Need(o, "features", Node::kArray, "a FeatureCollection").items) {
        // Checked before recursing, so a collection inside a collection is refused and Object
        // calls itself at most one level deep.
        if (f.kind != Node::kObject ||
            Need(f, "type", Node::kString, "a feature").text != "Feature")
          Fail(f, "the features of a FeatureCollection must be Features");
        Object(f);
      }
    } else if (type == "Feature") {
      const Node* g = Member(o, "geometry");
      if (!g) Fail(o, "a Feature has no \"geometry\"");
      // A null geometry is valid and adds nothing, whereas a missing one is an error.
      if (g->kind != Node::kNull) Geometry(*g);
    } else {
      // A bare geometry is accepted as the whole document; an unknown type is reported there too.
      Geometry(o);
    }
  }

 private:
  const InputSpec& in_;
  MapBuilder& b_;
};

}  // namespace

void ReadGeoJson(std::string_view text, const InputSpec& in, MapBuilder& b) {
  LineTracker tracker;
  TreeBuilder tree(&tracker, &in.name);
  TrackingIterator first(text.data(), &tracker);
  TrackingIterator last(text.data() + text.size(), &tracker);
  // The result needs no check: the handlers return true or throw. The whole text is parsed before
  // `b` is touched, so invalid JSON adds nothing, but a fault found in the walk below can come
  // after earlier geometries were added.
  nlohmann::json::sax_parse(first, last, &tree);
  GeoReader(in, b).Object(tree.root);
}
