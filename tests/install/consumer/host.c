/* A program outside the project that renders a Markdown file through the installed C entry and
   writes the page to standard output. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nimbet/preview/nimbet_preview.h>

struct buffer {
  unsigned char* bytes;
  size_t length;
  int calls;
};

static void keep_page(void* context, const uint8_t* bytes, size_t length) {
  struct buffer* page = context;
  page->bytes = malloc(length ? length : 1);
  if (page->bytes == NULL) abort();
  memcpy(page->bytes, bytes, length);
  page->length = length;
  page->calls++;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host FILE\n");
    return 2;
  }
  struct buffer page = {NULL, 0, 0};
  nimbet_preview_html(argv[1], &page, keep_page);
  if (page.calls != 1) {
    fprintf(stderr, "host: the page came in %d calls\n", page.calls);
    return 1;
  }
  const int written = fwrite(page.bytes, 1, page.length, stdout) == page.length;
  free(page.bytes);
  return written ? 0 : 1;
}
