/* Renders a Markdown file to HTML with md4c (tables, strikethrough, task lists), as the peer of the
 * markdown benchmark; the output goes to a buffer that is written to stdout once. */
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  char* data;
  size_t size, capacity;
} Buffer;

static void append(const MD_CHAR* text, MD_SIZE size, void* userdata) {
  Buffer* b = userdata;
  if (b->size + size > b->capacity) {
    b->capacity = (b->size + size) * 2;
    b->data = realloc(b->data, b->capacity);
    if (!b->data) exit(2);
  }
  memcpy(b->data + b->size, text, size);
  b->size += size;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* input = malloc((size_t)size + 1);
  if (!input || fread(input, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  Buffer out = {0, 0, 0};
  unsigned flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  if (md_html(input, (MD_SIZE)size, append, &out, flags, 0) != 0) return 1;
  fwrite(out.data, 1, out.size, stdout);
  return 0;
}
