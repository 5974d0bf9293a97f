// A static server for the page's tests and benchmark: the page's folder on a
// port of the loopback address, with every request it receives recorded.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
};

// Serves `folder` on 127.0.0.1 at a free port. Returns {origin, requests (the
// paths asked for, in order), close()}.
export async function servePage(folder) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    requests.push(url.pathname);
    const name = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const type = kTypes[path.extname(name)];
    if (name.includes("/") || name.includes("\\") || !type) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(path.join(folder, name));
      response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
