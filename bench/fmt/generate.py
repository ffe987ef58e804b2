#!/usr/bin/env python3
"""Writes a large configuration of roughly SIZE bytes to standard output.

    generate.py SIZE [--caddyfile]

The configuration repeats site blocks with nested blocks, match blocks, comments, blank lines
and line continuations, with irregular spacing and quoting for the formatter to fix. With
--caddyfile the same sites are written as a Caddyfile, for timing `caddy fmt` on a comparable
input.
"""
import random
import sys


def site(i, rng):
    upstreams = " ".join(f"10.{i % 250}.{j}.{rng.randint(1, 254)}:{8000 + j}" for j in range(3))
    return f"""# site {i}: generated
site{i}.example.com:{8000 + i % 1000}, www.site{i}.example.com {{
  root   "/srv/www/site{i}"
    encode zstd   gzip

  header {{
        X-Site-Id   "{i}"
     Cache-Control "max-age={rng.randint(60, 86400)}"
  }}
  match api{i} {{ request.uri.path ~ "^/api/" ; request.method in GET }}
  route /api/* {{
      reverse_proxy {upstreams} \\
          10.{i % 250}.9.9:9000 {{
          lb_policy   round_robin
          health_uri /healthz
      }}
  }}


  respond "{{{{request.host}}}} ok" 200   # status
}}
"""


def caddy_site(i, rng):
    upstreams = " ".join(f"10.{i % 250}.{j}.{rng.randint(1, 254)}:{8000 + j}" for j in range(3))
    return f"""# site {i}: generated
site{i}.example.com:{8000 + i % 1000}, www.site{i}.example.com {{
  root   * "/srv/www/site{i}"
    encode zstd   gzip

  header {{
        X-Site-Id   "{i}"
     Cache-Control "max-age={rng.randint(60, 86400)}"
  }}
  @api{i} {{
    path /api/*
    method GET
  }}
  route /api/* {{
      reverse_proxy {upstreams} \\
          10.{i % 250}.9.9:9000 {{
          lb_policy   round_robin
          health_uri /healthz
      }}
  }}


  respond "{{host}} ok" 200   # status
}}
"""


def main():
    size = int(sys.argv[1])
    caddy = "--caddyfile" in sys.argv[2:]
    rng = random.Random(1)
    write = caddy_site if caddy else site
    out = sys.stdout
    written = 0
    i = 0
    while written < size:
        block = write(i, rng)
        out.write(block)
        written += len(block)
        i += 1


if __name__ == "__main__":
    main()
