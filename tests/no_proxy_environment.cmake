# Read by ctest before it runs any test: the machine's proxy settings must not
# reach tests that talk to servers on loopback directly. The proxy tests give
# their children the proxy variables they mean.
foreach(name http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY)
  unset(ENV{${name}})
endforeach()
