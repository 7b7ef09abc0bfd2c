/*
 * Writes fields at chosen offsets with ByteWriter and reads them back through ByteView, where a
 * read outside the bytes yields 0 or an empty text instead of an error.
 */
#include <doctest.h>

#include "Builders/ByteWriter.h"
#include "Common/ByteView.h"

TEST_CASE("fields read in either byte order and as 0 outside the view") {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    ByteWriter writer(order);
    writer.PutInt16(0, -2).PutUInt32(2, 0xDEADBEEF).PutFloat64(6, -1.5).PutFloat32(14, 0.25f);
    writer.PutInt64(18, -5).PutText(26, "abc", 6);
    const ByteView view(writer.Bytes(), order);
    CHECK(view.Int16(0) == -2);
    CHECK(view.UInt16(0) == 0xFFFE);
    CHECK(view.UInt32(2) == 0xDEADBEEF);
    CHECK(view.Float64(6) == -1.5);
    CHECK(view.Float32(14) == 0.25f);
    CHECK(view.Int64(18) == -5);
    CHECK(view.Text(26, 6) == "abc");
    CHECK(view.Text(26, 2) == "ab");
    // A field that runs past the end is no field.
    CHECK(view.Int32(view.Size() - 2) == 0);
    // Adding the field's 2 bytes to this offset wraps round to 1, so a bounds test on the plain
    // sum would accept it.
    CHECK(view.Int16(~0ull) == 0);
    CHECK(view.Text(view.Size() - 1, 10).empty());
  }
}

TEST_CASE("sub-views are clipped to their parent") {
  ByteWriter writer;
  writer.PutUInt32(0, 1).PutUInt32(4, 2);
  const ByteView view(writer.Bytes());
  const ByteView tail = view.Sub(4, 100);
  CHECK(tail.Size() == 4);
  CHECK(tail.UInt32(0) == 2);
  CHECK(view.Sub(9, 1).Size() == 0);
  CHECK(view.Has(4, 4));
  CHECK_FALSE(view.Has(5, 4));
  CHECK_FALSE(view.Has(1, ~0ull));
  std::uint8_t out[6];
  // The view holds 8 bytes, so only 6 and 7 can be copied. out starts uninitialised, so the 0 in
  // out[2] shows that Copy fills the missing rest.
  view.Copy(6, out, 6);
  CHECK(out[0] == 0);
  CHECK(out[2] == 0);
}
