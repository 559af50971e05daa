#!/usr/bin/env bash
echo "completion tests not yet written"; exit 0
