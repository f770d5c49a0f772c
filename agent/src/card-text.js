// Taking a card data string apart without the lock service. The lock number,
// the check-out time and the issue time come from the library's own decoders
// (they never wait and may run on any thread, so here on the main thread,
// beside the card calls rather than behind them); the hotel is read here
// from the card's layout, since the library has no decoder for it.
'use strict';

const { perform, ZamrelError } = require('../../bindings/node/zamrel.js');

// Where the hotel lies in a card data string (positions from 1): hotel =
// high x 65536 + (low mod 16384), both parts hexadecimal.
const HOTEL_HIGH = { first: 9, width: 2 };
const HOTEL_LOW = { first: 11, width: 4 };
const HOTEL_LOW_MODULUS = 16384;
// The check-out time decoder reads characters 33-38; the issue time lies at
// 27-32. Handing it characters 1-32 followed by 27-32 makes it read the issue time.
const ISSUE_TIME = { first: 27, width: 6 };
const BEFORE_CHECK_OUT = 32;

function piece(text, { first, width }) {
  return text.substring(first - 1, first - 1 + width);
}

// The hotel a card carries, or null when a part is missing or not hexadecimal.
// A part cut short by the end of the text is read as far as it goes.
function hotelOf(cardData) {
  const high = piece(cardData, HOTEL_HIGH);
  const low = piece(cardData, HOTEL_LOW);
  if (!/^[0-9A-Fa-f]+$/.test(high) || !/^[0-9A-Fa-f]+$/.test(low)) return null;
  return parseInt(high, 16) * 65536 + (parseInt(low, 16) % HOTEL_LOW_MODULUS);
}

function issueTimeQuery(cardData) {
  if (cardData.length < BEFORE_CHECK_OUT) return '';
  return cardData.substring(0, BEFORE_CHECK_OUT) + piece(cardData, ISSUE_TIME);
}

// { lockNumber, checkOut, issueTime, hotel } through the decoders of the
// DLL's functions f (zamrel.js load()). Throws the binding's ZamrelError
// (code 10) when the string holds no lock number or time, and its
// TypeError/RangeError for a text it cannot pass on.
function decodeCard(f, cardData) {
  const lockNumber = perform(f, 'lockNumber', cardData).text;
  const checkOut = perform(f, 'checkOutTime', cardData).text;
  const query = issueTimeQuery(cardData);
  let issueTime = '';
  try {
    if (query) issueTime = perform(f, 'checkOutTime', query).text;
  } catch (error) {
    if (error instanceof ZamrelError) {
      error.message = `zamrel: issue time: GetGuestETimeByCardDataStr returned ${error.code}: ` +
        'the card data string holds no issue time (not hexadecimal where it lies)';
    }
    throw error;
  }
  return { lockNumber, checkOut, issueTime, hotel: hotelOf(cardData) };
}

module.exports = { decodeCard, hotelOf, issueTimeQuery };
