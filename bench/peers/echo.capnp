# The echo of the peer benchmark in Cap'n Proto: the small call's two values, and a byte string.
@0xc4a1f0e5b27d9e13;

interface Echo {
  small @0 (number :Int64, text :Text) -> (number :Int64, text :Text);
  bytes @1 (data :Data) -> (data :Data);
}
